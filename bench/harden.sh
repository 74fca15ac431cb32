#!/usr/bin/env bash
# What Debian's hardening flags (cmake/hardening.cmake) cost the programs:
# DUVINER built with them and without, side by side in one farm-bench call
# each, the ratio hardened/plain of the whole process. Two cases: the start
# and an empty answer file (nothing to do), and a run of the sample's
# answer file over the first LINES.DAT (reset, rewrite, flushes), the
# files put back before each run in both.
#
#   bench/harden.sh [RUNS]     (farm-bench from the tool library; RUNS=100)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
runs=${1:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for kind in plain hard; do
    flag=ON
    [ $kind = plain ] && flag=OFF
    cmake -S "$source_dir" -B "$work/build-$kind" -DCMAKE_BUILD_TYPE=Release -DDUV_TESTS=OFF \
        -DDUV_HARDENING=$flag > /dev/null
    cmake --build "$work/build-$kind" -j4 --target DUVINER duv > /dev/null
    mkdir -p "$work/$kind/empty" "$work/$kind/run"
    "$work/build-$kind/bin/duv" init "$work/$kind/empty" > /dev/null
    : > "$work/$kind/empty/DUVINER.ASW"
    "$work/build-$kind/bin/duv" init "$work/$kind/run" > /dev/null
    cp "$source_dir/sample/MISC/DUVINER.ASW" "$work/$kind/run/"
    cp "$work/$kind/run/LINES.DAT" "$work/$kind/run/LINES.ORIG"
    cp "$work/$kind/run/DUVINER.ASW" "$work/$kind/run/DUVINER.ORIG"
done

case_of() { # KIND CASE: the command of one run
    local dir=$work/$1/$2 program=$work/build-$1/bin/DUVINER
    if [ "$2" = run ]; then
        echo "sh -c 'cd $dir && cp LINES.ORIG LINES.DAT && cp DUVINER.ORIG DUVINER.ASW && exec $program'"
    else
        echo "sh -c 'cd $dir && exec $program'"
    fi
}
for case in empty run; do
    echo "== $case: hardened (A) against plain (B)"
    eval "farm-bench -n $runs --warmup 5 --vs \"$(case_of plain $case)\" -- $(case_of hard $case)" 2>&1 \
        | grep -E '^(A|B) wall|^A/B (cpu|wall)'
done
