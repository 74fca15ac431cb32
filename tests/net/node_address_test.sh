#!/usr/bin/env bash
# duv writing from the board's own address rather than from a point of it:
# the tosser knows its own address as the node with duv's password, takes
# duv's packet, forwards it to B and sends nothing back; A's import knows
# its own post when the toss has stored it in A's base.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
lab_init
lab_board A 101 "Board A" at-node
lab_board B 102 "Board B"
lab_link A B
lab_start
grep -qx "address = $(lab_addr A)" "$LAB/A/misc/DUVNET.INI" || lab_fail "A's duv does not write from A's address"
for b in A B; do
    lab_net "$b" export
done
lab_caller_line A "Straight from the node" "Nora"
lab_event A
lab_wait_for "$LAB/B/in/*.pkt"
lab_event B
lab_expect "B's wall" 'Straight from the node - Nora @ Board A' "$(lab_wall B)"
lab_expect_intact A B wall
lab_net A import
grep -q 'our own' "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "A's import did not know its own post"; }
lab_expect "A's wall" 'Straight from the node - Nora' "$(lab_wall A)"
lab_expect_clean
