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
# functions are shown, the most sampled first, by the time in the function
# itself and by the time in it and what it called. "(DOS or BIOS)" is time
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
# The code, byte by byte: the load image begins after the 32-byte header.
od -An -v -tu1 -w1 -j32 "$build/bin/DUVINER.EXE" >"$work/code"
# A sample: the instruction pointer, then 96 words of the stack.
od -An -v -tu2 -w194 "$work/d/SAMPLES.BIN" >"$work/samples"
awk -v runs="$runs" -v top="$top" '
    FILENAME == ARGV[1] { address[++n] = $1 + 0; $1 = $2 = ""; name[n] = substr($0, 3); next }
    FILENAME == ARGV[2] { code[FNR - 1] = $1 + 0; next }
    function function_at(ip,    lo, hi, mid) {
        lo = 1; hi = n
        while (lo < hi) { mid = int((lo + hi + 1) / 2); if (address[mid] <= ip) lo = mid; else hi = mid - 1 }
        return address[lo] <= ip ? name[lo] : "(before the first function)"
    }
    # A return address: a call with a 32-bit operand (66h) ends just before
    # it, direct (E8h and four bytes) or through a register or memory (FFh /2).
    function after_call(ip,    k) {
        if (ip < 8 || !(ip in code))
            return 0
        if (code[ip - 6] == 102 && code[ip - 5] == 232)
            return 1
        for (k = 3; k <= 8; ++k)
            if (code[ip - k] == 102 && code[ip - k + 1] == 255 && int(code[ip - k + 2] / 8) % 8 == 2)
                return 1
        return 0
    }
    {
        ip = $1 + 0
        total++
        delete seen
        self = ip == 65535 ? "(DOS or BIOS)" : function_at(ip)
        flat[self]++
        seen[self] = 1
        if (ip == 65535)
            next
        for (i = 2; i < NF; ++i) {
            if ($(i + 1) != 0 || !after_call($i + 0))
                continue
            f = function_at($i + 0)
            if (!(f in seen)) { seen[f] = 1; inclusive[f]++ }
        }
    }
    END {
        for (f in flat) if (!(f in inclusive)) inclusive[f] += flat[f]; else inclusive[f] += flat[f]
        printf "%d samples over %d runs, %.1f a run (one sample is about 50 us)\n", total, runs, total / runs
        print "in the function itself:"
        for (f in flat) printf "%6d %5.1f%%  %s\n", flat[f], 100 * flat[f] / total, f | "sort -rn | head -" top
        close("sort -rn | head -" top)
        print "in the function and what it called (the return addresses on the stack):"
        for (f in inclusive) printf "%6d %5.1f%%  %s\n", inclusive[f], 100 * inclusive[f] / total, f | "sort -rn | head -" top
    }' "$work/symbols" "$work/code" "$work/samples"
