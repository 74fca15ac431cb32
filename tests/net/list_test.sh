#!/usr/bin/env bash
# BBS list boards end to end between boards A and B, each with its own
# crashmail and binkd: boards that callers entered on A reach B's list
# whole, names of 72 to 76 bytes too (a packet's Subject holds 71); a board
# without a phone is not sent; A's changed entry replaces B's copy in its
# place; a peer's post of the same name is a forged update, and B keeps A's.
# A board's history is not posted by its first export, but by --all.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
lab_pair
lab_caller_board A "Old Board of A" "+1-555-0001" "Al Old" "OldSoft" "1200"
lab_caller_board B "Old Board of B" "+1-555-0002" "Bo Old" "OldSoft" "1200"
lab_net A export
[ -z "$(find "$LAB/A/in" -name '*.pkt')" ] || lab_fail "A's first export posted its history"
lab_net B export --all
[ -n "$(find "$LAB/B/in" -name '*.pkt')" ] || lab_fail "B's first export with --all posted nothing"

# Names of 72, 74 and 76 bytes (76 is what DUVBBS keeps), each ending in its
# length, so that a cut shows.
name_of() {
    local s="The Long Name Board of the North Valley and the Hills far beyond the Old River Road"
    printf '%s end%s' "${s:0:$(($1 - 6))}" "$1"
}
long=()
for n in 72 74 76; do
    long+=("$(name_of $n)")
    [ ${#long[-1]} = $n ] || lab_fail "the name of $n bytes has ${#long[-1]}"
    # name (the questionnaire's line 21), phone, sysop, software, baud
    lab_caller_board A "${long[-1]}" "+1-555-01$n" "Lou Long" "LongSoft" "33600"
done
lab_caller_board A "Short Board" "+1-555-0100" "Sam Short" "ShortBBS" "2400"
lab_caller_board A "No Phone Board" "" "Nat Nophone" "NoSoft" "9600"
lab_event A
grep -q 'no phone' "$LAB/A/net.out" || { cat "$LAB/A/net.out"; lab_fail "A's export did not say it kept a board back"; }
lab_wait_for "$LAB/B/in/*.pkt"
lab_event B

# B's list as duv list shows it: one line a board.
list() { "$DUV" list "$LAB/$1/misc/DUVBBS.ASC"; }
list B >"$LAB/B.list"
for name in "${long[@]}" "Short Board"; do
    grep -qF "$name" "$LAB/B.list" || { cat "$LAB/B.list"; lab_fail "B's list lacks $name"; }
done
! grep -q 'No Phone Board' "$LAB/B.list" || lab_fail "the board without a phone was sent"
! grep -q 'Old Board of A' "$LAB/B.list" || lab_fail "A's history was sent"
# Byte for byte, B's list after its own board is A's after A's own board,
# without the board that was not sent (each a box of three lines): the boxes
# as DUVBBS drew them on A.
tail -n +4 "$LAB/A/misc/DUVBBS.ASC" | head -n -3 | cmp - <(tail -n +4 "$LAB/B/misc/DUVBBS.ASC") \
    || lab_fail "B's boxes differ from A's"
grep -qaF "${long[2]}|09" "$LAB/B/misc/DUVBBS.ASC" || lab_fail "B's box of the 76-byte name is not whole"

# A's sysop enters Short Board anew with another number: B's copy changes in
# its place. A peer's post of the same name changes nothing.
lab_caller_board A "Short Board" "+1-555-0199" "Sam Short" "ShortBBS" "2400"
lab_event A
grep -q "^1 board taken in\|0 one-liners and 1 board taken in" "$LAB/A/net.out" || { cat "$LAB/A/net.out"; lab_fail "A did not take in B's history"; }
list A | grep -q 'Old Board of B' || lab_fail "B's history did not reach A"
lab_wait_for "$LAB/B/in/*.pkt"
printf '%b' '\x01MSGID: 21:1/199 00000010\nName: Short Board\nSysop: Mal Forger\nSoftware: Forge\nNumber: +1-555-0666\nMaxRate: 300\n' >"$LAB/forged"
lab_peer_write B IBBS_LIST SBL "Mal Forger" "Short Board" "$LAB/forged" NOMSGID
lab_toss B
lab_peer_toss B
lab_net B import
grep -qi 'forged' "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "B's import did not count the forged update"; }
list B >"$LAB/B.list2"
lab_expect "B's board count" "$(wc -l <"$LAB/B.list")" "$(wc -l <"$LAB/B.list2")"
grep -q '0199' "$LAB/B/misc/DUVBBS.ASC" || lab_fail "A's update did not reach B's list"
! grep -q '0666\|0100' "$LAB/B/misc/DUVBBS.ASC" || lab_fail "B's list holds the forged or the old number"
lab_expect "B's order" "$(sed 's/^ *[0-9]* *//' "$LAB/B.list" | cut -c1-20)" "$(sed 's/^ *[0-9]* *//' "$LAB/B.list2" | cut -c1-20)"
lab_expect_clean
