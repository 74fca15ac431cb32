#!/usr/bin/env bash
# One echo area, and so one base, for both the wall and the BBS list: a
# caller's one-liner and a caller's board on A reach B's wall and list.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
LAB_LIST_AREA=$LAB_WALL_AREA
lab_pair
grep -qx "list = $LAB/A/msg/wall" "$LAB/A/misc/DUVNET.INI" || lab_fail "A's list is not its wall's base"
for b in A B; do
    lab_net "$b" export
done
lab_caller_line A "One area for all" "Olga"
lab_caller_board A "The One Area Board" "+1-555-0111" "Olga One" "OneSoft" "2400"
lab_event A
grep -q '1 one-liner and 1 board sent' "$LAB/A/net.out" || { cat "$LAB/A/net.out"; lab_fail "A's export counted otherwise"; }
lab_wait_for "$LAB/B/in/*.pkt"
lab_event B
grep -q '^1 one-liner and 1 board taken in' "$LAB/B/net.out" || { cat "$LAB/B/net.out"; lab_fail "B's import counted otherwise"; }
lab_expect "B's wall" 'One area for all - Olga @ Board A' "$(lab_wall B)"
cmp "$LAB/A/misc/DUVBBS.ASC" "$LAB/B/misc/DUVBBS.ASC" || lab_fail "B's list differs from A's"
lab_expect_intact A B wall
lab_expect_clean
