#!/usr/bin/env bash
# DUVINER under DOSBox against a DOS program that does nothing (EMPTY.EXE,
# built the same way: the same start code and C library), in one DOSBox
# session at fixed cycles, the runs interleaved block by block.
#
#   bench/dos_run.sh [BUILD_DOS_DIR]
#
# BUILD_DOS_DIR is a configured DOS build (default build-dos, made when
# missing). Time is DOS's own, from the BIOS clock and the timer chip
# (CLOCK.EXE, with the timer's channel 0 in mode 2 for the session): at
# fixed cycles the emulated machine runs a fixed number of instructions per
# emulated millisecond, so the figures do not move with the host's load.
# What DOSBox does in its own code (a file's open or write, the loading of a
# program) costs no emulated time.
# Two pairs are timed: a confirmed answer (the answer file put back by COPY
# before each run, EMPTY.EXE getting the same COPY) and a run that finds its
# reset record and ends. Each round times every kind twice, in two blocks;
# a round whose two blocks of one kind differ by more than MARGIN per cent
# of their mean is refused. The ratios are the medians over the rounds
# kept, printed last on lines of their own:
#   confirmed RATIO
#   reset RATIO
# The script fails when no round is kept. Settings: RUNS (runs per block,
# default 250), ROUNDS (default 5), CYCLES (default 100000), MARGIN
# (default 5).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build=${1:-$source_dir/build-dos}
runs=${RUNS:-250}
rounds=${ROUNDS:-5}
cycles=${CYCLES:-100000}
margin=${MARGIN:-5}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build" --toolchain "$source_dir/cmake/dos-i386.cmake" >/dev/null
fi
cmake --build "$build" -j2 --target DUVINER EMPTY CLOCK first_lists >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/MISC" "$work/d" "$work/home"
cp "$build/lists/LINES.DAT" "$work/c/MISC/"
cp "$build/bin/DUVINER.EXE" "$build/bin/EMPTY.EXE" "$build/bin/CLOCK.EXE" "$work/d/"
printf '123456A one-liner of an ordinary length\r\ntwo\r\nthree\r\nfour\r\n -- Caller\r\nYES\r\n' >"$work/d/ANSWER.ASW"

# One block: the clock, then RUNS runs of one kind.
block() {
    printf 'D:\\CLOCK >>D:\\TICKS.TXT\r\n'
    for _ in $(seq "$runs"); do
        case $1 in
        copy_empty) printf 'COPY D:\\ANSWER.ASW DUVINER.ASW >NUL\r\nD:\\EMPTY\r\n' ;;
        copy_duviner) printf 'COPY D:\\ANSWER.ASW DUVINER.ASW >NUL\r\nD:\\DUVINER\r\n' ;;
        empty) printf 'D:\\EMPTY\r\n' ;;
        reset_duviner) printf 'D:\\DUVINER\r\n' ;;
        esac
    done
}
kinds="copy_empty copy_duviner empty reset_duviner"
{
    printf '@ECHO OFF\r\nD:\\CLOCK 2\r\nC:\r\nCD \\MISC\r\n'
    for _ in $(seq "$rounds"); do
        for _ in 1 2; do
            for kind in $kinds; do
                block $kind
            done
        done
    done
    printf 'D:\\CLOCK >>D:\\TICKS.TXT\r\nD:\\CLOCK 3\r\nEXIT\r\n'
} >"$work/d/RUN.BAT"
cat >"$work/dosbox.conf" <<EOF
[sdl]
output=surface
[cpu]
core=normal
cycles=fixed $cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount c "$work/c"
mount d "$work/d"
D:\\RUN.BAT
EOF
start=$(date +%s.%N)
HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -exit \
    </dev/null >"$work/dosbox.log" 2>&1
end=$(date +%s.%N)

tr -d '\r' <"$work/d/TICKS.TXT" | awk -v runs="$runs" -v kinds="$kinds" -v margin="$margin" \
    -v wall="$(echo "$end - $start" | bc)" '
    function median(values, count,    i, j, t) {
        for (i = 2; i <= count; ++i)
            for (j = i; j > 1 && values[j - 1] > values[j]; --j) {
                t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
            }
        return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
    }
    { tick[NR] = $1 }
    END {
        n = split(kinds, kind, " ")
        rounds = int((NR - 1) / (2 * n))
        kept = 0
        for (r = 0; r < rounds; ++r) {
            refused = ""
            for (i = 1; i <= n; ++i) {
                k = kind[i]
                first = r * 2 * n + i
                a = tick[first + 1] - tick[first]
                b = tick[first + n + 1] - tick[first + n]
                ms[k] = (a + b) * 1000 / 1193182 / (2 * runs)
                if (a <= 0 || b <= 0 || (a > b ? a - b : b - a) * 200 > margin * (a + b))
                    refused = refused " " k
            }
            if (refused != "") {
                printf "round %d refused: its two blocks of%s differ by more than %s%%\n", r + 1, refused, margin
                continue
            }
            ++kept
            for (i = 1; i <= n; ++i)
                spent[kind[i], kept] = ms[kind[i]]
            confirmed[kept] = ms["copy_duviner"] / ms["copy_empty"]
            reset[kept] = ms["reset_duviner"] / ms["empty"]
            printf "round %d: confirmed %.2f, reset %.2f\n", r + 1, confirmed[kept], reset[kept]
        }
        if (kept == 0) {
            print "no round kept: the clock or the machine is not steady" > "/dev/stderr"
            exit 1
        }
        for (i = 1; i <= n; ++i) {
            k = kind[i]
            for (j = 1; j <= kept; ++j)
                column[j] = spent[k, j]
            printf "%-14s %6d runs a round  %8.4f ms a run (DOS time, the median)\n", k, 2 * runs, median(column, kept)
        }
        printf "%d of %d rounds kept; the session took %.1f s of the host'"'"'s time\n", kept, rounds, wall
        printf "confirmed answer, DUVINER / EMPTY, both after COPY, and the reset record, DUVINER / EMPTY:\n"
        printf "confirmed %.2f\n", median(confirmed, kept)
        printf "reset %.2f\n", median(reset, kept)
    }'
