#!/usr/bin/env bash
# Where a DOS run of DUVINER spends its time, by the emulated machine's own
# clock: a sampling build (DUV_DOS_SAMPLING) records the instruction
# pointer at each of about 20,000 timer interrupts a second, and the
# samples are laid out over the functions of the program's ELF file.
#
#   bench/dos_profile.sh [confirmed|reset] [BUILD_DIR]
#
# confirmed: the answer file put back by COPY before each run; reset: a run
# that finds its reset record. BUILD_DIR (default build-dos-sampling) is
# made when missing. RUNS (default 200) runs are sampled; TOP (default 30)
# functions are shown, the most sampled first. "(DOS or BIOS)" is time
# spent outside the program's code.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
kind=${1:-confirmed}
build=${2:-$source_dir/build-dos-sampling}
runs=${RUNS:-200}
top=${TOP:-30}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build" --toolchain "$source_dir/cmake/dos-i386.cmake" \
        -DDUV_DOS_SAMPLING=ON >/dev/null
fi
cmake --build "$build" -j2 --target DUVINER first_lists >/dev/null

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] && cp -r "$work" /tmp/dr/profile_work; rm -rf "$work"' EXIT
mkdir -p "$work/c/MISC" "$work/d" "$work/home"
cp "$build/lists/LINES.DAT" "$work/c/MISC/"
cp "$build/bin/DUVINER.EXE" "$work/d/"
printf '123456A one-liner of an ordinary length\r\ntwo\r\nthree\r\nfour\r\n -- Caller\r\nYES\r\n' >"$work/d/ANSWER.ASW"
{
    printf '@ECHO OFF\r\nC:\r\nCD \\MISC\r\n'
    # The first run writes the reset record, which the reset runs then find.
    if [ "$kind" = reset ]; then
        printf 'COPY D:\\ANSWER.ASW DUVINER.ASW >NUL\r\nD:\\DUVINER\r\nDEL D:\\SAMPLES.BIN\r\n'
    fi
    for _ in $(seq "$runs"); do
        [ "$kind" = confirmed ] && printf 'COPY D:\\ANSWER.ASW DUVINER.ASW >NUL\r\n'
        printf 'D:\\DUVINER\r\n'
    done
    printf 'EXIT\r\n'
} >"$work/d/RUN.BAT"
cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
core=normal
cycles=fixed 100000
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
CONF
HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf "$work/dosbox.conf" -exit \
    </dev/null >"$work/dosbox.log" 2>&1

nm=$(command -v llvm-nm || command -v llvm-nm-14)
"$nm" -n -C --radix=d --defined-only "$build/elf/DUVINER.elf" | awk '$2 ~ /^[tT]$/' >"$work/symbols"
od -An -v -tu2 -w2 "$work/d/SAMPLES.BIN" | awk -v runs="$runs" -v top="$top" '
    NR == FNR { address[NR] = $1 + 0; $1 = $2 = ""; name[NR] = substr($0, 3); n = NR; next }
    {
        ip = $1 + 0
        total++
        if (ip == 65535) { hit["(DOS or BIOS)"]++; next }
        lo = 1; hi = n
        while (lo < hi) { mid = int((lo + hi + 1) / 2); if (address[mid] <= ip) lo = mid; else hi = mid - 1 }
        hit[address[lo] <= ip ? name[lo] : "(before the first function)"]++
    }
    END {
        printf "%d samples over %d runs, %.1f a run (one sample is about 50 us)\n", total, runs, total / runs
        for (f in hit) printf "%6d %5.1f%%  %s\n", hit[f], 100 * hit[f] / total, f | "sort -rn | head -" top
    }' "$work/symbols" -
