#!/usr/bin/env bash
# A packet of duv's that the tosser refused (a wrong password in DUVNET.INI)
# is renamed .bad in the inbound, and `duv doctor` names it; a link's
# refused packet is not duv's and is left to the sysop's tosser log. The
# mend that the doctor prints for duv's works as printed.
set -euo pipefail
source "$(dirname "$0")/lab.sh"
lab_pair
lab_net A export
lab_duv doctor "$LAB/A/misc" || { cat "$LAB/duv.out"; lab_fail "duv doctor found fault on a sound board"; }

sed -i 's/^password = .*/password = wrongpw/' "$LAB/A/misc/DUVNET.INI"
lab_caller_line A "Refused at the door" "Rita"
lab_net A export
# A link's packet with a wrong password beside it.
printf 'Author: Link\nSource: Link board\nOneliner: wrong link password\n' >"$LAB/text"
rm -rf "$LAB/link" && mkdir "$LAB/link"
crashwrite DIR "$LAB/link" FROMNAME Link FROMADDR "$(lab_addr B)" TONAME IBBS1LINE SUBJECT x \
    AREA IBBS_WALL TEXT "$LAB/text" PKTFROMADDR "$(lab_addr B)" PKTTOADDR "$(lab_addr A)" \
    PASSWORD nottheone >/dev/null
mv "$LAB"/link/*.pkt "$LAB/A/in/7e57ba11.pkt"
lab_toss A
bad=$(cd "$LAB/A/in" && ls ./*.pkt.bad | grep -v 7e57ba11 | sed 's|^\./||')
[ -n "$bad" ] || lab_fail "the tosser took duv's packet with a wrong password"
grep -q 'Wrong password' "$LAB/A/crashmail.log" || lab_fail "the tosser did not log the wrong password"


lab_duv doctor "$LAB/A/misc" || true
grep -qF "$bad" "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "duv doctor does not name $bad"; }
! grep -q 7e57ba11 "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "duv doctor took the link's packet for duv's"; }
# Its mend works as printed, and the doctor names it no more.
mend=$(grep -F "$bad" "$LAB/duv.out" | sed -n 's/.*; mend: //p')
[ -n "$mend" ] || lab_fail "duv doctor gives no mend for $bad"
(cd "$LAB" && sh -c "$mend") || lab_fail "the mend failed: $mend"
lab_duv doctor "$LAB/A/misc" || true
! grep -qF "$bad" "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "the mend did not mend"; }

# DUVNET.INI holds the password: readable by every user, the doctor warns.
chmod 644 "$LAB/A/misc/DUVNET.INI"
lab_duv doctor "$LAB/A/misc" || true
grep -q 'DUVNET.INI' "$LAB/duv.out" || { cat "$LAB/duv.out"; lab_fail "duv doctor is silent on a DUVNET.INI that all can read"; }
