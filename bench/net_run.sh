#!/usr/bin/env bash
# Benchmarks of `duv net import` on a release build, side by side with a
# yardstick in the same run and in one directory (so on one file system):
#
#   bench/net_run.sh [BUILD_DIR]
#
#   1. An import with nothing new on a wall base of 100,000 messages, with
#      DUVNET.DAT holding the 10,000 newest MSGIDs, against a typical DUVINER
#      run (a six-line confirmed answer file, a 20-line list, both flushed to
#      the disk). Goal: at most 1.5 times DUVINER.
#   2. The first import of 10,000 new one-liners against crashmail tossing
#      the same 10,000 messages from one packet into an empty base, with its
#      duplicate check on (DUPEMODE BAD) and no links. Goal: at most half of
#      crashmail's time.
#   3. Peak memory of the import on bases of 10, 100,000 and 1,000 or 10,000
#      new messages: it stays flat in the number of messages.
#
# The messages are crashwrite's own: one written by it is the template, and
# the packets repeat it with a MSGID serial and a number of their own.
# Each case runs in turn with its yardstick, A B A B ..., and the ratio is
# taken pair by pair; the median of the pairs is printed.
#
# Without BUILD_DIR a release build is made in a temporary directory.
# Settings from the environment: RUNS (pairs per case, default 21),
# BENCH_DIR (where the boards lie, default /var/tmp), BIG (messages of the
# big base, default 100000), NEW (new one-liners, default 10000), KEEP=1
# (leave the boards there).
# Needs crashmail, crashwrite, perl and, for the peak memory, /usr/bin/time.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(dirname "$here")
runs=${RUNS:-21}
big=${BIG:-100000}
new=${NEW:-10000}
say() { printf '%s\n' "$*" >&2; }
for tool in crashmail crashwrite perl; do
    command -v "$tool" >/dev/null || { say "net_run: needs $tool"; exit 1; }
done

scratch=$(mktemp -d "${BENCH_DIR:-/var/tmp}/duv-net-bench.XXXXXX")
[ -n "${KEEP:-}" ] || trap 'rm -rf "$scratch"' EXIT

source "$here/release_build.sh"
build_dir=$(release_build "${1:-}" "$scratch" duv DUVINER)
duv=$build_dir/bin/duv
duviner=$build_dir/bin/DUVINER
[ -x "$duv" ] && [ -x "$duviner" ] || { say "no $duv or $duviner"; exit 1; }

# ---- the messages -------------------------------------------------------------
mkdir "$scratch/template"
printf '\001MSGID: 21:1/199 @@SERIAL@@\nAuthor: Bench Caller @@N@@\nSource: Bench Board\nOneliner: bench one-liner number @@N@@ from the bench board\n' \
    >"$scratch/template.txt"
crashwrite DIR "$scratch/template" FROMNAME "Bench Caller" FROMADDR 21:1/199 TONAME IBBS1LINE \
    SUBJECT "InterBBS Oneliner" AREA IBBS_WALL ORIGIN "Bench board" TEXT "$scratch/template.txt" \
    PKTFROMADDR 21:1/199 PKTTOADDR 21:1/101 NOMSGID >/dev/null
template=$(echo "$scratch"/template/*.pkt)

# packet FIRST COUNT FILE: a packet of COUNT messages, serials from FIRST.
packet() {
    perl "$source_dir/tests/net/repeat_packet.pl" "$template" "$1" "$2" >"$3"
}

now_ns() { local t=${EPOCHREALTIME/[.,]/}; echo $((t * 1000)); }

# ---- a board: its tosser's settings, one wall area, no links --------------------
board() {
    local d=$scratch/$1
    mkdir -p "$d"/{in,out,tmp,pkt,msg,misc}
    cat >"$d/crashmail.prefs" <<EOF
SYSOP "Bench"
LOGFILE "$d/crashmail.log"
LOGLEVEL 1
STATSFILE "$d/crashmail.stats"
DUPEFILE "$d/crashmail.dupes" 200000
DUPEMODE BAD
DEFAULTZONE 21
INBOUND "$d/in"
OUTBOUND "$d/out"
TEMPDIR "$d/tmp"
CREATEPKTDIR "$d/tmp"
PACKETDIR "$d/pkt"
NOROUTE
AKA 21:1/101
DOMAIN "fidonet"
NODE 21:1/199 "" ""
NETMAIL "NETMAIL" 21:1/101 JAM "$d/msg/netmail"
AREA "BAD" 21:1/101 JAM "$d/msg/bad"
AREA "IBBS_WALL" 21:1/101 JAM "$d/msg/wall"
EXPORT @21:1/199
EOF
    "$duv" init "$d/misc" >/dev/null
    cp "$d/misc/LINES.DAT" "$d/LINES.DAT"
    (umask 077 && cat >"$d/misc/DUVNET.INI" <<EOF
board = Bench Home
address = 21:1/101.1
inbound = $d/in
sysop = Bench Sysop
wall = ${2:-$d/msg/wall}
wall_area = IBBS_WALL
list = ${2:-$d/msg/wall}
list_area = IBBS_WALL
EOF
    )
}

# toss BOARD PACKET...: crashmail tosses the packets, one a second (it names
# its packets by the second).
toss() {
    local d=$scratch/$1 p
    shift
    for p in "$@"; do
        cp "$p" "$d/in/$(printf '%08x' $((RANDOM * 32768 + RANDOM))).pkt"
        crashmail SETTINGS "$d/crashmail.prefs" TOSS >/dev/null
        sleep 1
    done
    ! compgen -G "$d/in/*.bad" >/dev/null || { say "crashmail refused a packet"; exit 1; }
}

import() {
    "$duv" net import "$scratch/$1/misc" >"$scratch/import.out" 2>&1 ||
        { cat "$scratch/import.out" >&2; say "duv net import failed"; exit 1; }
}


# paired LABEL PREPARE_A COMMAND_A PREPARE_B COMMAND_B: RUNS pairs after a
# warm-up pair; each command (a shell word list) runs after its PREPARE,
# which is not timed. Prints "LABEL median_a median_b median_ratio".
paired() {
    local label=$1 prep_a=$2 cmd_a=$3 prep_b=$4 cmd_b=$5 i t0 a b
    local samples=$scratch/samples.$label
    : >"$samples"
    for ((i = 0; i <= runs; i++)); do
        eval "$prep_a"
        t0=$(now_ns); eval "$cmd_a" >/dev/null 2>&1; a=$(($(now_ns) - t0))
        eval "$prep_b"
        t0=$(now_ns); eval "$cmd_b" >/dev/null 2>&1; b=$(($(now_ns) - t0))
        [ "$i" -gt 0 ] && echo "$a $b" >>"$samples"
    done
    sort -n -k1,1 "$samples" | awk '{ print $1 }' >"$samples.a"
    sort -n -k2,2 "$samples" | awk '{ print $2 }' >"$samples.b"
    awk '{ print $1 / $2 }' "$samples" | sort -g >"$samples.r"
    median() { awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }' "$1"; }
    printf '%s %s %s %s\n' "$label" "$(median "$samples.a")" "$(median "$samples.b")" "$(median "$samples.r")"
}

# Peak resident set of one run of the command, in kB ("n/a" without
# /usr/bin/time, "failed" when the command failed).
peak_kb() {
    local status=0
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f '%M' -o "$scratch/peak" "$@" >"$scratch/peak.out" 2>&1 </dev/null || status=$?
    else
        echo "n/a" >"$scratch/peak"
        "$@" >"$scratch/peak.out" 2>&1 </dev/null || status=$?
    fi
    if [ $status != 0 ]; then
        cat "$scratch/peak.out" >&2
        echo failed
    else
        tail -n 1 "$scratch/peak"
    fi
}

# ---- 1. nothing new on 100,000 messages, against DUVINER -------------------------
say "a base of $big messages"
board big
packets=()
for ((first = 1; first <= big; first += 10000)); do
    count=$((big - first + 1))
    [ $count -gt 10000 ] && count=10000
    packet "$first" "$count" "$scratch/big.$first.pkt"
    packets+=("$scratch/big.$first.pkt")
done
toss big "${packets[@]}"
rm -f "${packets[@]}"
[ "$(($(stat -c %s "$scratch/big/msg/wall.jdx") / 8))" = "$big" ] || { say "the base did not take $big"; exit 1; }
t0=$(now_ns)
peak_first_big=$(peak_kb "$duv" net import "$scratch/big/misc")
first_big_ns=$(($(now_ns) - t0))
say "first import: $(cat "$scratch/big/misc/LINES.DAT" | wc -l) lines in the wall, DUVNET.DAT $(stat -c %s "$scratch/big/misc/DUVNET.DAT") bytes"
import big
say "import with nothing new: $(cat "$scratch/import.out")"

# A typical DUVINER run: one confirmed answer, a 20-line list, both put back
# before each run.
mkdir -p "$scratch/duviner/MISC" "$scratch/duviner/pristine"
printf 'ONELN Hello to every caller of the board!\r\nJOHN DOE\r\nSPRINGFIELD\r\n01-01-97\r\n |14 signed JD\r\nYES\r\n' \
    >"$scratch/duviner/pristine/DUVINER.ASW"
{
    for k in 1 2 3 4 5; do printf 'header line %d\r\n' "$k"; done
    for k in $(seq 1 15); do printf '|05\xb3|09 an older one-liner, number %d |07signed\r\n' "$k"; done
} >"$scratch/duviner/pristine/LINES.DAT"
restore_duviner="cp $scratch/duviner/pristine/DUVINER.ASW $scratch/duviner/pristine/LINES.DAT $scratch/duviner/MISC/"
results=$scratch/results
: >"$results"
paired nothing_new ":" "\"$duv\" net import \"$scratch/big/misc\"" \
    "$restore_duviner" "(cd \"$scratch/duviner/MISC\" && exec \"$duviner\" </dev/null)" >>"$results"
# How much of it is the command's own start-up (its libraries loaded).
paired start_up ":" "\"$duv\" --version" \
    "$restore_duviner" "(cd \"$scratch/duviner/MISC\" && exec \"$duviner\" </dev/null)" >>"$results"

# ---- 2. 10,000 new one-liners, against crashmail's toss ---------------------------
say "$new new one-liners"
packet 1 "$new" "$scratch/new.pkt"
board new "$scratch/new/copy/wall"
toss new "$scratch/new.pkt"
mkdir "$scratch/new/copy"
cp "$scratch/new/msg"/wall.* "$scratch/new/copy/"
d=$scratch/new
fresh_import="rm -f $d/misc/DUVNET.DAT; cp $d/LINES.DAT $d/misc/LINES.DAT"
fresh_toss="rm -f $d/msg/wall.* $d/crashmail.dupes; cp $scratch/new.pkt $d/in/0000cafe.pkt"
eval "$fresh_import"
import new
say "import: $(cat "$scratch/import.out")"
paired new_lines "$fresh_import" "\"$duv\" net import \"$d/misc\"" \
    "$fresh_toss" "crashmail SETTINGS \"$d/crashmail.prefs\" TOSS" >>"$results"

# ---- 3. peak memory ---------------------------------------------------------------
board small
packet 1 10 "$scratch/small.pkt"
toss small "$scratch/small.pkt"
import small
peak_small=$(peak_kb "$duv" net import "$scratch/small/misc")
peak_big=$(peak_kb "$duv" net import "$scratch/big/misc")
eval "$fresh_import"
peak_new=$(peak_kb "$duv" net import "$d/misc")
board thousand
packet 1 1000 "$scratch/thousand.pkt"
toss thousand "$scratch/thousand.pkt"
peak_thousand=$(peak_kb "$duv" net import "$scratch/thousand/misc")
peak_duviner=$(eval "$restore_duviner"; cd "$scratch/duviner/MISC" && peak_kb "$duviner")

ms() { awk -v ns="$1" 'BEGIN { printf "%.2f ms", ns / 1e6 }'; }
row() { awk -v k="$1" '$1 == k { print $'"$2"' }' "$results"; }
echo "duv net import, release build in $build_dir, boards in $scratch ($(stat -f -c %T "$scratch")), $runs pairs"
echo
echo "1. nothing new on a base of $big messages, DUVNET.DAT with its 10,000 MSGIDs:"
echo "   import $(ms "$(row nothing_new 2)"), DUVINER $(ms "$(row nothing_new 3)"); ratio $(row nothing_new 4) (goal <= 1.5)"
echo "   (the first import, of all $big, took $(ms "$first_big_ns") once)"
echo "   (duv --version alone $(ms "$(row start_up 2)"), ratio $(row start_up 4) to DUVINER)"
echo "2. $new new one-liners:"
echo "   import $(ms "$(row new_lines 2)"), crashmail TOSS $(ms "$(row new_lines 3)"); ratio $(row new_lines 4) (goal <= 0.5)"
echo "3. peak resident set, kB: import with nothing new on 10 messages $peak_small, on $big $peak_big;"
echo "   first import of 1,000 new $peak_thousand, of $new new $peak_new, of $big new $peak_first_big; DUVINER $peak_duviner"
