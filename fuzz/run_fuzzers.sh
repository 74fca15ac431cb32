#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side.
#
#   bash fuzz/run_fuzzers.sh --ci              # 20 seconds each, the InterBBS ones 10 (CI)
#   bash fuzz/run_fuzzers.sh --time 600        # 10 minutes each
#   bash fuzz/run_fuzzers.sh --runs 10000000   # ten million executions each
#
# Options: --jobs N (targets at a time, default 2), --build DIR (default
# build-fuzz in the source tree), --only "a b" (targets to run). Each target's corpus
# lives in the build directory, seeded from fuzz/corpus/<target> and the
# sample tree, and grows from run to run; crashes, leaks and timeouts are
# written beside it. Memory is bounded per target (-rss_limit_mb=512),
# every input has 5 seconds, and inputs are kept short (max_len below).
# At the end a table gives each target's executions, executions per second
# and peak memory; the script fails if any target found anything.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build-fuzz
jobs=2
limit=(-max_total_time=60)
only=""
ci=0

while [ $# -gt 0 ]; do
    case "$1" in
        --ci) limit=(-max_total_time=20); ci=1 ;;
        --time) limit=(-max_total_time="$2"); shift ;;
        --runs) limit=(-runs="$2"); shift ;;
        --jobs) jobs=$2; shift ;;
        --build) build=$2; shift ;;
        --only) only=$2; shift ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

CXX=clang++ cmake -S "$root" -B "$build" -DDUV_FUZZ=ON -DDUV_TESTS=OFF -DDUV_STATIC=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(line_reader_fuzz name_fuzz duviner_fuzz duvfile_fuzz duvbbs_fuzz jam_reader_fuzz oneliner_message_fuzz
    board_message_fuzz)
[ -n "$only" ] && read -r -a targets <<<"$only"
built=()
for target in "${targets[@]}"; do
    # duvbbs_fuzz exists only where the BBS list program does.
    if cmake --build "$build" -j2 --target "$target" >"$build/build-$target.log" 2>&1; then
        built+=("$target")
    elif grep -q "unknown target\|No rule to make target" "$build/build-$target.log"; then
        echo "$target: not in this tree, skipped"
    else
        cat "$build/build-$target.log" >&2
        exit 1
    fi
done

# Seeds: the committed ones and the sample tree's answer and menu files.
seed_sample() {
    local target=$1 corpus=$2
    case "$target" in
        line_reader_fuzz) cp "$root"/sample/MISC/* "$root"/sample/MENU/* "$corpus"/ 2>/dev/null || true ;;
        duviner_fuzz) cp "$root"/sample/MISC/DUVINER.ASW "$corpus"/sample 2>/dev/null || true ;;
        duvfile_fuzz) cp "$root"/sample/MISC/DUVFILE.ASW "$corpus"/sample 2>/dev/null || true ;;
        duvbbs_fuzz) cp "$root"/sample/MISC/DUVBBS.ASW "$corpus"/sample 2>/dev/null || true ;;
    esac
}

# Smaller quarantine and malloc stacks than ASan's defaults keep many runs
# within the memory bound; leaks are still looked for.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:malloc_context_size=10:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Inputs a little over two 512-byte blocks reach every block boundary of
# the line reader and the writer; names longer than a few components add
# nothing but time.
max_len() {
    case "$1" in
        name_fuzz) echo 128 ;;
        # A few messages of a base, or one message's text.
        jam_reader_fuzz) echo 2048 ;;
        oneliner_message_fuzz | board_message_fuzz) echo 1024 ;;
        *) echo 1200 ;;
    esac
}

run_one() {
    local target=$1
    local corpus=$build/fuzz/corpus/$target artifacts=$build/fuzz/artifacts/$target/
    mkdir -p "$corpus" "$artifacts"
    cp "$here/corpus/$target"/* "$corpus"/ 2>/dev/null || true
    seed_sample "$target" "$corpus"
    local run_limit=("${limit[@]}")
    # In CI the InterBBS readers, small and quick, have a short run each.
    case "$target" in
        jam_reader_fuzz | oneliner_message_fuzz | board_message_fuzz) [ "$ci" = 1 ] && run_limit=(-max_total_time=10) ;;
    esac
    "$build/fuzz/$target" "${run_limit[@]}" -max_len="$(max_len "$target")" -rss_limit_mb=512 -timeout=5 \
        -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" >"$build/fuzz/$target.log" 2>&1 &&
        echo 0 >"$build/fuzz/$target.rc" || echo $? >"$build/fuzz/$target.rc"
}

for target in "${built[@]}"; do
    rm -f "$build/fuzz/$target.rc"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    run_one "$target" &
done
wait

status=0

printf '%-18s %12s %8s %9s  %s\n' target executions exec/s "peak RSS" result
for target in "${built[@]}"; do
    log=$build/fuzz/$target.log
    final_stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -1; }
    result=clean
    if grep -q "ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:\|deadly signal" "$log"; then
        result="FOUND A FAULT (see $log)"
    elif grep -q "ALARM: working on the last Unit\|ERROR: libFuzzer: timeout" "$log"; then
        result="TIMEOUT (see $log)"
    elif grep -q "out-of-memory" "$log"; then
        result="OUT OF MEMORY (see $log)"
    elif [ -z "$(final_stat number_of_executed_units)" ] || [ "$(cat "$build/fuzz/$target.rc" 2>/dev/null)" != 0 ]; then
        result="FAILED (see $log)"
    fi
    [ "$result" = clean ] || status=1
    printf '%-18s %12s %8s %7sMB  %s\n' "$target" "$(final_stat number_of_executed_units)" \
        "$(final_stat average_exec_per_sec)" "$(final_stat peak_rss_mb)" "$result"
done
exit $status
