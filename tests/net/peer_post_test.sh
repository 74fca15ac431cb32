#!/usr/bin/env bash
# Posts that crashmail's own tool wrote, as a board outside the lab would
# send them, cross board A's tosser, binkd and board B's tosser, and B's
# import reads them from B's bases: one-liners in CP437, in UTF-8, in
# Latin-1 and without a MSGID, a telnet board and one of a 74-byte name for
# the BBS list; one without an Author line and one whose Subject is another
# board's name are skipped.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
lab_pair

post() {   # post AREA TO FROM SUBJECT TEXT [crashwrite words...]
    local area=$1 to=$2 from=$3 subject=$4 text=$5
    shift 5
    printf '%b' "$text" >"$LAB/text"
    lab_peer_write A "$area" "$to" "$from" "$subject" "$LAB/text" NOMSGID "$@"
}
post IBBS_WALL IBBS1LINE "Peer Sysop" "InterBBS Oneliner" \
    '\x01MSGID: 21:1/199 00000001\nAuthor: Peer Sysop\nSource: Peer board\nOneliner: |12red |00and\x1b[2J\tplain|17 end\n'
post IBBS_WALL IBBS1LINE "Zoe" "InterBBS Oneliner" \
    '\x01MSGID: 21:1/199 00000002\n\x01CHRS: UTF-8 4\nAuthor: Zo\xc3\xab\nSource: Peer board\nOneliner: caf\xc3\xa9 \xe6\x97\xa5 \xff ok\n'
post IBBS_WALL IBBS1LINE "Lena" "InterBBS Oneliner" \
    '\x01MSGID: 21:1/199 00000007\n\x01CHRS: LATIN-1 2\nAuthor: Lena\nSource: Peer board\nOneliner: na\xefve \xa4 \xe9t\xe9\n'
post IBBS_WALL ibbs1line "Nomsgid" "InterBBS Oneliner" \
    'author: Nomsgid\nSOURCE: Peer board\noneliner: first line\noneliner: second line\n'
post IBBS_WALL IBBS1LINE "Nobody" "InterBBS Oneliner" \
    '\x01MSGID: 21:1/199 00000003\nSource: Peer board\nOneliner: no author here\n'
post IBBS_LIST SBL "Peer Sysop" "Peer Board Online" \
    '\x01MSGID: 21:1/199 00000004\nName: Peer Board Online\nSysop: Peer Sysop\nSoftware: PeerSoft\nMinRate: 65535\nMaxRate: 2323\nTelnet: peer.example.invalid\nLocation: Nowhere\n'
# crashwrite cuts a Subject of 74 bytes to 71, as a packet holds no more:
# the board is known by its Name. A Subject that is another name is skipped.
long="The Peer Board of the Long Name, seventy-four bytes long from start to end"
[ ${#long} = 74 ] || lab_fail "the long name has ${#long} bytes"
post IBBS_LIST SBL "Peer Sysop" "$long" \
    "\x01MSGID: 21:1/199 00000005\nName: $long\nSysop: Peer Sysop\nNumber: +1-555-0174\nMaxRate: 9600\n"
post IBBS_LIST SBL "Peer Sysop" "Some Other Board" \
    '\x01MSGID: 21:1/199 00000006\nName: Not The Subject\nNumber: +1-555-0175\n'
lab_peer_toss A
lab_poll A
lab_wait_for "$LAB/B/in/*.pkt"
lab_toss B

# The lab itself: the posts stand in B's base as crashmail stored them.
grep -q 'oneliner: first line' <(lab_base_texts "$LAB/B/msg/wall") || lab_fail "the posts did not reach B's base"
grep -q 'Telnet: peer.example.invalid' <(lab_base_texts "$LAB/B/msg/list") || lab_fail "the board did not reach B's base"

lab_net B import
grep -q '^5 one-liners and 2 boards taken in' "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "B's import counted otherwise"; }
for reason in 'no Author' 'Subject not'; do
    grep -q "$reason" "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "B's import did not say why it skipped"; }
done
"$DUV" list "$LAB/B/misc/DUVBBS.ASC" >"$LAB/B.list"
grep -qF "$long" "$LAB/B.list" || { cat "$LAB/B.list"; lab_fail "the 74-byte name did not stand whole"; }
grep -q 'Peer Board Online  (phone peer.example.' "$LAB/B.list" || { cat "$LAB/B.list"; lab_fail "the telnet board is not listed by its host"; }
! grep -q 'Not The Subject' "$LAB/B.list" || lab_fail "a board whose Subject is another name was taken"

# Oldest first, so the last one posted stands on top.
lab_expect "B's wall" "$(printf '%b' \
'second line - Nomsgid @ Peer board
first line - Nomsgid @ Peer board
na\x8bve ? \x82t\x82 - Lena @ Peer board
caf\x82 ? ? ok - Zo\x89 @ Peer board
|12red and[2J plain end - Peer Sysop @ Peer board')" "$(lab_wall B | head -n 5)"
