#!/usr/bin/env bash
# One-liners end to end on a chain of three boards, A - B - C, each with its
# own crashmail and binkd: a caller's entry on A reaches B's and C's walls
# through A's export, A's toss, binkd, B's toss (which forwards it to C) and
# the imports; C's entry comes back the same way to A. No tosser refuses
# anything or sends anything to a duv address, every text line that A's duv
# wrote stands unchanged in B's base, and no board takes its own post back.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
lab_init
lab_board A 101 "Board A"
lab_board B 102 "Board B"
lab_board C 103 "Board C"
lab_link A B
lab_link B C
lab_start

# History: the first export marks what a board has as sent and posts none.
lab_caller_line A "From before the network" "Old Timer"
for b in A B C; do
    lab_net "$b" export
done
[ -z "$(find "$LAB"/*/in -name '*.pkt')" ] || lab_fail "the first export posted the history"

lab_caller_line A "Hello from A, with |12colour" "Alice"
lab_event A
lab_wait_for "$LAB/B/in/*.pkt"
lab_event B
lab_wait_for "$LAB/C/in/*.pkt"
lab_event C

alice='Hello from A, with |12colour - Alice @ Board A'
lab_expect "B's newest entry" "$alice" "$(lab_wall_entry B 1)"
lab_expect "C's newest entry" "$alice" "$(lab_wall_entry C 1)"
lab_expect "C's wall" 1 "$(lab_wall C | wc -l)"

# A's one packet, as duv wrote it: the layout's lines, the tear line and
# the origin line. Every one of them stands in B's and C's bases unchanged.
sent=("$LAB"/A/sent/*.pkt)
lab_expect "A's packets" 1 "${#sent[@]}"
lab_packet_texts "${sent[0]}" >"$LAB/A.txt"
lab_expect "A's message" "$(printf '%s\n' 'Author: Alice' 'Source: Board A' 'Oneliner: Hello from A, with |12colour')" \
    "$(head -n 3 "$LAB/A.txt")"
grep -q '^---' "$LAB/A.txt" || lab_fail "A's message has no tear line"
grep -qx " \* Origin: Board A ($(lab_duv_addr A))" "$LAB/A.txt" || lab_fail "A's message has no origin line"
lab_expect_intact A B wall
lab_expect_intact A C wall

# And back: C's caller reaches A through B.
lab_caller_line C "Greetings back from C" "Carol"
lab_event C
lab_wait_for "$LAB/B/in/*.pkt"
lab_event B
lab_wait_for "$LAB/A/in/*.pkt"
lab_event A
carol='Greetings back from C - Carol @ Board C'
lab_expect "A's wall" "$(printf '%s\n%s\n%s' "$carol" \
    'Hello from A, with |12colour - Alice' 'From before the network - Old Timer')" "$(lab_wall A)"
lab_expect "B's wall" "$(printf '%s\n%s' "$carol" "$alice")" "$(lab_wall B)"
lab_expect_intact C A wall

# A's own post came back into A's base through A's toss: skipped, not taken.
lab_net A import
lab_expect "A's wall once more" 3 "$(lab_wall A | wc -l)"
lab_expect_clean
