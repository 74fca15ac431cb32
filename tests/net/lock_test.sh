#!/usr/bin/env bash
# Imports while crashmail tosses: a packet of 20,000 one-liners goes into
# board A's base while `duv net import` runs again and again. The tosser
# writes each message under its lock on the base, and the import reads
# under it too, so no import sees a message half-written: together the
# imports take each one-liner once, and none is skipped as damaged.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
lab_init
lab_board A 101 "Board A"
lab_start
count=20000

mkdir "$LAB/template"
printf '\001MSGID: 21:1/199 @@SERIAL@@\nAuthor: Peer\nSource: Peer board\nOneliner: number @@N@@\n' >"$LAB/template.txt"
crashwrite DIR "$LAB/template" FROMNAME Peer FROMADDR 21:1/199 TONAME IBBS1LINE SUBJECT "InterBBS Oneliner" \
    AREA IBBS_WALL ORIGIN "Peer board" TEXT "$LAB/template.txt" PKTFROMADDR 21:1/199 \
    PKTTOADDR "$(lab_addr A)" NOMSGID >/dev/null
rm -f "$LAB"/A/post/*
perl "$(dirname "$0")/repeat_packet.pl" "$LAB"/template/*.pkt 1 $count >"$LAB/A/post/00000001.pkt"

crashmail SETTINGS "$LAB/A/crashmail.prefs" TOSSDIR "$LAB/A/post" NOSECURITY >"$LAB/A/toss.out" 2>&1 &
toss=$!
taken=0 runs=0
while :; do
    running=1
    kill -0 "$toss" 2>/dev/null || running=0
    lab_net A import
    runs=$((runs + 1))
    ! grep -q damaged "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "an import read a message half-written"; }
    taken=$((taken + $(sed -n 's/^\([0-9]*\) one-liner.*/\1/p' "$LAB/duv.out")))
    [ -z "${LAB_TRACE:-}" ] || echo "$running $(head -c 40 "$LAB/duv.out")" >&2
    [ $running = 1 ] || break
done
wait "$toss" || { cat "$LAB/A/toss.out"; lab_fail "crashmail failed"; }
lab_expect "messages in A's base" $((count + 1)) "$(($(stat -c %s "$LAB/A/msg/wall.jdx") / 8))"
lab_expect "one-liners taken in $runs imports" $count $taken
lab_expect "A's newest entry" "number $count - Peer @ Peer board" "$(lab_wall_entry A 1)"
echo "lock_test: $runs imports during the toss" >&2
