#!/usr/bin/env bash
# The door's start, against DUVINER's run, on a release build.
#
#   bench/door.sh [BUILD_DIR]
#
# Without BUILD_DIR a release build (static, the default) is made in a
# temporary directory. BUILD_DIR is a configured and built tree with
# bin/duv and bin/DUVINER.
#
# What it measures (bench/door_first_byte.cpp), side by side in one run:
# from the start of `duv door wall` on a DOOR32.SYS socket to the first
# byte that reaches the caller, against a whole run of DUVINER on the same
# tree (a confirmed answer: the wall rewritten), and against a run on an
# answer already processed (read, nothing written). The door's start should
# cost no more than DUVINER's run: the ratio door / DUVINER at most 1. The
# tree is on tmpfs (/dev/shm), where DUVINER's flushes cost nothing, so the
# comparison is the door's worst; on the disk (/var/tmp) too. Beside them,
# `duv --version`: what duv's start alone costs, its dynamic libraries'
# loading above all, which the door's first byte includes.
#
# Settings from the environment: RUNS (rounds of the three cases, default 300).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=${RUNS:-300}
say() { printf '%s\n' "$*" >&2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/duv-door-bench.XXXXXX")
places=()
cleanup() {
    rm -rf "$scratch"
    local place
    for place in "${places[@]}"; do rm -rf "$place"; done
    return 0
}
trap cleanup EXIT

source "$here/release_build.sh"
build_dir=$(release_build "${1:-}" "$scratch" duv DUVINER)
duv=$build_dir/bin/duv
duviner=$build_dir/bin/DUVINER
for program in "$duv" "$duviner"; do
    [ -x "$program" ] || { say "no $program"; exit 1; }
done
g++ -O2 -o "$scratch/door_first_byte" "$here/door_first_byte.cpp"

# DUVINER blanks the local screen, the controlling terminal: it runs
# without one here, as it does in door_first_byte.
detached() { if command -v setsid >/dev/null; then setsid -w "$@"; else "$@"; fi; }

# A tree with a full wall, and a caller's confirmed one-liner beside MISC.
make_tree() {
    mkdir -p "$1/MISC" "$1/MENU"
    "$duv" init "$1/MISC" >/dev/null
    local k
    for k in $(seq 1 15); do
        printf 'ONELN an older one-liner, number %d\r\nOLD CALLER\r\nOAKDALE\r\n01-01-27\r\n - OLDIE\r\nYES\r\n' "$k" \
            >"$1/MISC/DUVINER.ASW"
        (cd "$1/MISC" && detached "$duviner" </dev/null >/dev/null)
    done
    printf 'ONELN Hello to every caller of the board!\r\nJANE ROE\r\nOAKDALE\r\n01-04-27\r\n - JANE\r\nYES\r\n' \
        >"$1/DUVINER.ASW"
}

results=$scratch/results
: >"$results"
for place in /dev/shm /var/tmp; do
    [ -d "$place" ] && [ -w "$place" ] || continue
    dir=$(mktemp -d "$place/duv-door-bench.XXXXXX")
    places+=("$dir")
    make_tree "$dir"
    say "$runs rounds in $dir"
    "$scratch/door_first_byte" "$runs" "$dir/MISC" "$duv" "$duviner" | sed "s|^|$place |" >>"$results"
done

# ---- the summary ----------------------------------------------------------------
ms() { awk -v s="$1" 'BEGIN { printf "%.3f", s * 1000 }'; }
field() { awk -v place="$1" -v name="$2" -v k="$3" '$1 == place && $2 == name { print $k }' "$results"; }

echo
if ldd "$duv" >/dev/null 2>&1; then
    linkage="dynamic, $(ldd "$duv" | grep -c '=>') libraries"
else
    linkage="static"
fi
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "door benchmark: $(uname -sr), $(nproc) CPUs${cpu:+ ($cpu)}, $runs rounds; duv linked $linkage"
echo
printf '%-44s %12s %12s\n' "case" "median" "mean"
for place in /dev/shm /var/tmp; do
    door=$(field "$place" door_first_byte 4)
    [ -n "$door" ] || continue
    for name in door_first_byte duviner_confirmed duviner_processed duv_start; do
        label="$name, $place"
        printf '%-44s %9s ms %9s ms\n' "$label" "$(ms "$(field "$place" "$name" 4)")" "$(ms "$(field "$place" "$name" 3)")"
    done
    for name in duviner_confirmed duviner_processed; do
        awk -v d="$door" -v w="$(field "$place" "$name" 4)" -v label="door / ${name#duviner_} DUVINER run, $place" \
            'BEGIN { r = d / w; printf "%-44s %12.2f  %s\n", label, r, (r <= 1 ? "ok" : "SLOWER") }'
    done
done
