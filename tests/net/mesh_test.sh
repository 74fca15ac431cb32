#!/usr/bin/env bash
# The same post over two links: boards A, B and C linked in a triangle, with
# the tossers' SEEN-BY check off, so that C's tosser stores A's one-liner
# twice, once from A and once through B. C's import takes it once.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
LAB_CHECKSEENBY=0
lab_init
lab_board A 101 "Board A"
lab_board B 102 "Board B"
lab_board C 103 "Board C"
lab_link A B
lab_link A C
lab_link B C
lab_start
for b in A B C; do
    lab_net "$b" export
done
lab_caller_line A "Twice over the mesh" "Alice"
lab_event A
lab_wait_for "$LAB/B/in/*.pkt"
lab_wait_for "$LAB/C/in/*.pkt"
lab_event B
lab_event C
lab_expect "copies in C's base" 2 "$(lab_base_texts "$LAB/C/msg/wall" | grep -c '^Oneliner: Twice over the mesh$')"
lab_expect "C's wall" 'Twice over the mesh - Alice @ Board A' "$(lab_wall C)"
grep -q '1 skipped' "$LAB/C/net.out" || { cat "$LAB/C/net.out"; lab_fail "C's import did not count the copy it skipped"; }
