#!/usr/bin/env bash
# Benchmarks of DUVINER, the programs' common path, on a release build.
#
#   bench/run.sh [BUILD_DIR]
#
# Without BUILD_DIR a release build (static, the default) is made in a
# temporary directory. BUILD_DIR is a configured and built tree with bin/DUVINER.
#
# What it measures:
#   1. A whole run on a six-line confirmed answer file and a 20-line list file
#      (reset, list rewrite, both flushed to the disk) against /bin/true as a
#      process; both files are put back before every run. Once in a directory
#      on tmpfs (/dev/shm), where a flush costs nothing, and once on the disk
#      (/var/tmp), so that what the flushes cost shows.
#   2. A 100 MB answer file of one ordinary record repeated (lines of 20, 13,
#      13, 13, 6 and 2 bytes) whose last record is processed ("NULLDATA" as
#      line 5), so that the run reads it all and writes nothing: peak memory
#      against a small answer file, and intake speed against a bare loop of
#      512-byte reads over the same file (bench/bare_read.cpp).
#
# Settings from the environment: RUNS (whole runs per case, default 1000),
# BIG_RUNS (runs over the big file, default 10), BIG_MB (default 100),
# NO_HYPERFINE=1 (time with the shell loop even where hyperfine is present).
# Uses hyperfine when present (installed with apt-get when the script is run
# by hand as root), else a timing loop; peak memory comes from /usr/bin/time -v.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=${RUNS:-1000}
big_runs=${BIG_RUNS:-10}
big_mb=${BIG_MB:-100}

have() { command -v "$1" >/dev/null 2>&1; }
say() { printf '%s\n' "$*" >&2; }
use_hyperfine() { [ -z "${NO_HYPERFINE:-}" ] && have hyperfine; }

# ---- tools, before anything else: only by hand, only as root ---------------
if [ -z "${DUV_BENCH_DETACHED:-}" ] && [ -t 0 ] && [ "$(id -u)" = 0 ] && have apt-get; then
    missing=()
    have hyperfine || missing+=(hyperfine)
    [ -x /usr/bin/time ] || missing+=(time)
    if [ ${#missing[@]} -gt 0 ]; then
        say "installing ${missing[*]} with apt-get"
        DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >&2 || say "install failed; going on without"
    fi
fi

# ---- no controlling terminal ------------------------------------------------
# DUVINER blanks the local screen, the controlling terminal: measured from a
# terminal, every run would clear it. So the measuring runs in a session of
# its own, and an interrupt here ends that session too.
if [ -z "${DUV_BENCH_DETACHED:-}" ] && have setsid && { : </dev/tty; } 2>/dev/null; then
    DUV_BENCH_DETACHED=1 setsid -w "$0" "$@" &
    detached=$!
    trap 'kill -- -"$detached" 2>/dev/null; exit 130' INT TERM
    wait "$detached"
    exit $?
fi

# ---- the build ----------------------------------------------------------------
scratch=$(mktemp -d "${TMPDIR:-/tmp}/duv-bench.XXXXXX")
shm_dir=""
disk_dir=""
cleanup() {
    rm -rf "$scratch"
    [ -n "$shm_dir" ] && rm -rf "$shm_dir"
    [ -n "$disk_dir" ] && rm -rf "$disk_dir"
    return 0
}
trap cleanup EXIT

source "$here/release_build.sh"
build_dir=$(release_build "${1:-}" "$scratch" DUVINER)
duviner=$build_dir/bin/DUVINER
[ -x "$duviner" ] || { say "no $duviner"; exit 1; }
if ldd "$duviner" >/dev/null 2>&1; then linkage="dynamic"; else linkage="static"; fi

bare_read=$scratch/bare_read
g++ -O2 -o "$bare_read" "$here/bare_read.cpp"

# ---- the files ----------------------------------------------------------------
# A caller's confirmed one-liner: line 1 is six bytes of prefix, then the text.
write_answer() {
    printf 'ONELN Hello to every caller of the board!\r\nJOHN DOE\r\nSPRINGFIELD\r\n01-01-97\r\n |14 signed JD\r\nYES\r\n' >"$1"
}
write_list() {
    : >"$1"
    for k in 1 2 3 4 5; do printf 'header line %d\r\n' "$k" >>"$1"; done
    for k in $(seq 1 15); do printf '|05\xb3|09 an older one-liner, number %d |07signed\r\n' "$k" >>"$1"; done
}
processed_record=$'DUVINERS V2.2\r\nby PIRNO `97\r\n------------\r\n---------\r\nNULLDATA\r\n---------\r\n'

# A tree with the pristine files beside MISC, put back before each run.
make_tree() {
    mkdir -p "$1/MISC" "$1/MENU" "$1/pristine"
    write_answer "$1/pristine/DUVINER.ASW"
    write_list "$1/pristine/LINES.DAT"
    cp "$1/pristine/DUVINER.ASW" "$1/pristine/LINES.DAT" "$1/MISC/"
}

# ---- timing -------------------------------------------------------------------
# time_cases DIR RUNS WARMUP PREPARE LABEL=COMMAND...: prints "LABEL mean_s stddev_s"
# per case, the commands run in DIR, PREPARE (a plain command, or "") before each.
time_cases() {
    local dir=$1 count=$2 warmup=$3 prepare=$4
    shift 4
    local labels=() commands=() case
    for case in "$@"; do
        labels+=("${case%%=*}")
        commands+=("${case#*=}")
    done
    if use_hyperfine; then
        local csv=$scratch/times.csv options=(-N --style basic --runs "$count" --warmup "$warmup")
        [ -n "$prepare" ] && options+=(--prepare "$prepare")
        (cd "$dir" && hyperfine "${options[@]}" --export-csv "$csv" "${commands[@]}" >&2)
        # command,mean,stddev,median,user,system,min,max
        local i=0
        while IFS=, read -r _ mean stddev _; do
            printf '%s %s %s\n' "${labels[$i]}" "$mean" "$stddev"
            i=$((i + 1))
        done < <(tail -n +2 "$csv")
        return
    fi
    local i
    for i in "${!commands[@]}"; do
        say "timing ${labels[$i]} ($count runs, no hyperfine)"
        local samples=$scratch/samples run
        : >"$samples"
        for ((run = 0; run < warmup + count; run++)); do
            [ -n "$prepare" ] && (cd "$dir" && $prepare)
            local t0 t1
            if [ -n "${EPOCHREALTIME:-}" ]; then
                t0=${EPOCHREALTIME/[.,]/}
                (cd "$dir" && ${commands[$i]} >/dev/null)
                t1=${EPOCHREALTIME/[.,]/}
                t0=$((t0 * 1000)) t1=$((t1 * 1000))
            else
                t0=$(date +%s%N)
                (cd "$dir" && ${commands[$i]} >/dev/null)
                t1=$(date +%s%N)
            fi
            [ "$run" -ge "$warmup" ] && echo $((t1 - t0)) >>"$samples"
        done
        awk -v label="${labels[$i]}" '{ s += $1; q += $1 * $1; n++ }
            END { m = s / n; v = q / n - m * m; if (v < 0) v = 0;
                  printf "%s %.9f %.9f\n", label, m / 1e9, sqrt(v) / 1e9 }' "$samples"
    done
}

# Peak resident set of one run, in kB.
peak_kb() {
    local dir=$1
    if [ ! -x /usr/bin/time ]; then echo "n/a"; return; fi
    (cd "$dir" && /usr/bin/time -v "$duviner" </dev/null 2>&1 >/dev/null) |
        awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'
}

# The mean and the standard deviation of a case, over its rounds.
value() { awk -v key="$1" '$1 == key { s += $2; n++ } END { if (n) printf "%.9f\n", s / n }' "$2"; }
spread() { awk -v key="$1" '$1 == key { s += $3; n++ } END { if (n) printf "%.9f\n", s / n }' "$2"; }

# ---- 1. whole runs, tmpfs and disk ---------------------------------------------
results=$scratch/results
: >"$results"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    shm_dir=$(mktemp -d /dev/shm/duv-bench.XXXXXX)
fi
disk_dir=$(mktemp -d /var/tmp/duv-bench.XXXXXX)
for place in shm disk; do
    dir=$shm_dir
    [ "$place" = disk ] && dir=$disk_dir
    [ -n "$dir" ] || continue
    make_tree "$dir"
    say "whole runs in $dir"
    # Two rounds of each, interleaved, so that a drift in the machine's load
    # falls on both alike.
    time_cases "$dir/MISC" $(((runs + 1) / 2)) 20 "cp $dir/pristine/DUVINER.ASW $dir/pristine/LINES.DAT $dir/MISC/" \
        "duviner_$place=$duviner" "true_$place=/bin/true" \
        "duviner_$place=$duviner" "true_$place=/bin/true" >>"$results"
    # One checked run: the answer file reset and the list rewritten.
    cp "$dir/pristine/DUVINER.ASW" "$dir/pristine/LINES.DAT" "$dir/MISC/"
    (cd "$dir/MISC" && "$duviner" </dev/null >/dev/null)
    if [ "$(od -An -c "$dir/MISC/DUVINER.ASW")" != "$(printf '%s' "$processed_record" | od -An -c)" ] ||
        ! grep -q 'Hello to every caller' "$dir/MISC/LINES.DAT"; then
        say "the run in $dir did not reset the answer and update the list"
        exit 1
    fi
done

# ---- 2. the big answer file ------------------------------------------------------
big_dir=${shm_dir:-$disk_dir}/big
small_dir=${shm_dir:-$disk_dir}/small
mkdir -p "$big_dir" "$small_dir"
printf '%s' "$processed_record" >"$small_dir/DUVINER.ASW"
say "writing a ${big_mb} MB answer file"
awk -v bytes=$((big_mb * 1048576)) -v last="$processed_record" 'BEGIN {
    record = "ONELN Hello, callers\r\nABEL T. NODER\r\nOAKDALE PINES\r\n12-31-96 2400\r\n |14AN\r\nNO\r\n"
    n = int((bytes - length(last)) / length(record))
    for (i = 0; i < n; i++) printf "%s", record
    printf "%s", last
}' >"$big_dir/DUVINER.ASW"
big_bytes=$(wc -c <"$big_dir/DUVINER.ASW")
before=$(cksum <"$big_dir/DUVINER.ASW")

peak_small=$(peak_kb "$small_dir")
peak_big=$(peak_kb "$big_dir")
# Two rounds of each, interleaved, as above.
time_cases "$big_dir" $(((big_runs + 1) / 2)) 2 "" \
    "intake=$duviner" "bare=$bare_read $big_dir/DUVINER.ASW" \
    "intake=$duviner" "bare=$bare_read $big_dir/DUVINER.ASW" >>"$results"
[ "$(cksum <"$big_dir/DUVINER.ASW")" = "$before" ] || { say "the processed answer file changed"; exit 1; }

# ---- the summary ---------------------------------------------------------------
ms() { awk -v s="$1" 'BEGIN { printf "%.3f", s * 1000 }'; }
mbps() { awk -v s="$1" -v b="$big_bytes" 'BEGIN { printf "%.0f", b / 1048576 / s }'; }
verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "ok" : "NOT MET") }'; }

echo
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "DUVINER benchmark: $(uname -sr), $(nproc) CPUs${cpu:+ ($cpu)}, DUVINER linked $linkage"
echo "timing: $(use_hyperfine && hyperfine --version || echo 'shell loop'), $runs runs per whole-run case"
echo
printf '%-46s %12s %12s  %s\n' "case" "mean" "stddev" "check" "----" "----" "------" "-----"
for place in shm disk; do
    d=$(value "duviner_$place" "$results")
    [ -n "$d" ] || continue
    t=$(value "true_$place" "$results")
    name="tmpfs /dev/shm"
    [ "$place" = disk ] && name="disk /var/tmp"
    printf '%-46s %9s ms %9s ms\n' "/bin/true, $name" "$(ms "$t")" "$(ms "$(spread "true_$place" "$results")")"
    check=$(awk -v d="$d" -v t="$t" 'BEGIN { r = d / t
        printf "%.2f x /bin/true: %s", r, (r <= 1 ? "ok" : r <= 1.05 ? "about equal (within 5%)" : "SLOWER") }')
    [ "$place" = disk ] && check="${check%%:*} (flushes to the disk included)"
    printf '%-46s %9s ms %9s ms  %s\n' "DUVINER whole run, $name" "$(ms "$d")" \
        "$(ms "$(spread "duviner_$place" "$results")")" "$check"
done
shm_run=$(value duviner_shm "$results")
disk_run=$(value duviner_disk "$results")
if [ -n "$shm_run" ] && [ -n "$disk_run" ]; then
    printf '%-46s %9s ms\n' "what the flushes add (disk - tmpfs)" "$(ms "$(awk -v a="$disk_run" -v b="$shm_run" 'BEGIN { print a - b }')")"
fi
echo
intake=$(value intake "$results")
bare=$(value bare "$results")
ratio=$(awk -v i="$intake" -v b="$bare" 'BEGIN { printf "%.1f", 100 * b / i }')
printf '%-46s %12s\n' "answer file" "$big_bytes bytes"
printf '%-46s %9s kB\n' "peak memory, small answer file" "$peak_small"
printf '%-46s %9s kB  %s\n' "peak memory, big answer file" "$peak_big" \
    "$(verdict "$(awk -v s="$peak_small" -v b="$peak_big" 'BEGIN { print (s != "n/a" && b <= s + 64) }')")"
printf '%-46s %9s ms %9s ms  %s MB/s\n' "DUVINER intake of the big file" "$(ms "$intake")" \
    "$(ms "$(spread intake "$results")")" "$(mbps "$intake")"
printf '%-46s %9s ms %9s ms  %s MB/s\n' "bare 512-byte reads of the big file" "$(ms "$bare")" \
    "$(ms "$(spread bare "$results")")" "$(mbps "$bare")"
printf '%-46s %11s%%  %s\n' "intake speed / bare read speed (floor 70%)" "$ratio" \
    "$(verdict "$(awk -v r="$ratio" 'BEGIN { print (r >= 70) }')")"
