#!/usr/bin/env bash
# DUVINER under DOSBox against a DOS program that does nothing (EMPTY.EXE,
# built the same way: the same start code and C library), in one DOSBox
# session at fixed cycles, the runs interleaved block by block.
#
#   bench/dos_run.sh [BUILD_DOS_DIR]
#
# BUILD_DOS_DIR is a configured DOS build (default build-dos, made when
# missing). Time is DOS's own, from the BIOS clock and the timer chip
# (CLOCK.EXE): at fixed cycles the emulated machine runs a fixed number of
# instructions per emulated millisecond, so the figures do not move with the
# host's load. What DOSBox does in its own code (a file's open or write, the
# loading of a program) costs no emulated time.
# Two pairs are timed: a confirmed answer (the answer file put back by COPY
# before each run, EMPTY.EXE getting the same COPY) and a run that finds its
# reset record and ends. Settings: RUNS (runs per block, default 250), ROUNDS
# (default 4), CYCLES (default 100000).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
build=${1:-$source_dir/build-dos}
runs=${RUNS:-250}
rounds=${ROUNDS:-4}
cycles=${CYCLES:-100000}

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
    printf '@ECHO OFF\r\nC:\r\nCD \\MISC\r\n'
    for _ in $(seq "$rounds"); do
        for kind in $kinds; do
            block $kind
        done
    done
    printf 'D:\\CLOCK >>D:\\TICKS.TXT\r\nEXIT\r\n'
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

tr -d '\r' <"$work/d/TICKS.TXT" | awk -v runs="$runs" -v kinds="$kinds" -v wall="$(echo "$end - $start" | bc)" '
    { tick[NR] = $1 }
    END {
        n = split(kinds, kind, " ")
        for (i = 1; i < NR; ++i) {
            k = kind[(i - 1) % n + 1]
            spent[k] += tick[i + 1] - tick[i]
            count[k] += runs
        }
        for (i = 1; i <= n; ++i) {
            k = kind[i]
            ms[k] = spent[k] * 1000 / 1193182 / count[k]
            printf "%-14s %6d runs  %8.4f ms a run (DOS time)\n", k, count[k], ms[k]
        }
        printf "confirmed answer: DUVINER / EMPTY, both after COPY: %.2f\n", ms["copy_duviner"] / ms["copy_empty"]
        printf "reset record:     DUVINER / EMPTY:                  %.2f\n", ms["reset_duviner"] / ms["empty"]
        printf "the session took %.1f s of the host'"'"'s time\n", wall
    }'
