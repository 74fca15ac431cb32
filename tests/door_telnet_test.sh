#!/usr/bin/env bash
# The door end to end with a real client: Debian's telnet connects to a
# small host on 127.0.0.1 (tests/support/telnet_host.cpp), which says IAC
# WILL ECHO and IAC WILL SGA as hosts do and starts `duv door wall` on the
# accepted socket through DOOR32.SYS. The keys are typed into telnet under
# tmux, and the screen is read back from tmux's pane.
#
#   tests/door_telnet_test.sh BUILD_DIR TELNET_HOST
#
# The wall that the caller's line made is compared byte for byte with the
# one that DUVINER makes from the same line as a confirmed answer, in a
# twin tree. Exits 77 (skipped) where telnet or tmux is missing.
set -euo pipefail

build=$(cd "$1" && pwd)
host=$2
duv=$build/bin/duv
duviner=$build/bin/DUVINER
for tool in telnet tmux; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: no $tool"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/duv-telnet.XXXXXX")
host_pid=""
tm() { tmux -S "$work/tmux" "$@"; }
cleanup() {
    tm kill-server 2>/dev/null || true
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
    rm -rf "$work"
    return 0
}
trap cleanup EXIT

# ---- the harness: a telnet session under tmux --------------------------------
screen() { tm capture-pane -p -t caller 2>/dev/null || true; }
fail() {
    echo "FAILED: $*"
    echo "---- the caller's screen ----"
    screen
    echo "---- DUVDOOR.LOG ----"
    cat "$work/MISC/DUVDOOR.LOG" 2>/dev/null || true
    exit 1
}
# wait_for TEXT [SECONDS]: until the caller's screen shows TEXT.
wait_for() {
    local text=$1 tenths=$((${2:-15} * 10))
    while ! screen | grep -qF -- "$text"; do
        tenths=$((tenths - 1))
        [ "$tenths" -gt 0 ] || fail "the screen never showed '$text'"
        sleep 0.1
    done
}
# type_keys TEXT: typed as it is; press KEY: a key by tmux's name (Enter).
type_keys() { tm send-keys -t caller -l -- "$1"; }
press() { tm send-keys -t caller "$1"; }
# call WORDS...: the host started on the door's command line, telnet on its port.
call() {
    rm -f "$work/PORT" "$work/STATUS"
    "$host" "$work" "$@" &
    host_pid=$!
    local tenths=100
    while [ ! -s "$work/PORT" ]; do
        tenths=$((tenths - 1))
        [ "$tenths" -gt 0 ] || fail "the host never listened"
        sleep 0.1
    done
    # The pane stays when telnet has ended, for its last words.
    tm new-session -d -s caller -x 80 -y 25 "telnet 127.0.0.1 $(cat "$work/PORT")" \; \
        set-option -t caller remain-on-exit on
}
# door_ended: waits for the host, and sets `status` to the door's exit status.
door_ended() {
    wait "$host_pid" || true
    host_pid=""
    status=$(cat "$work/STATUS" 2>/dev/null || echo "none")
}

# ---- the trees ------------------------------------------------------------------
mkdir -p "$work/MISC" "$work/twin/MISC"
"$duv" init "$work/MISC" >/dev/null
"$duv" init "$work/twin/MISC" >/dev/null

# ---- a caller adds a one-liner ------------------------------------------------------
text="Typed through a real telnet"
call "$duv" door wall "$work/DOOR32.SYS" --misc "$work/MISC"
wait_for "(Y/N)"
# The drop file says ANSI: the question is in colour on the client's screen.
tm capture-pane -p -e -t caller | grep -F "(Y/N)" | grep -q $'\e\\[[0-9;]*m' || fail "the question is not in colour"
type_keys "y"
wait_for "Your one-liner:"
# A typing slip taken back, then Enter (telnet sends CR NUL or CR LF for it).
type_keys "${text}x"
press BSpace
press Enter
wait_for "$text - WREN"
wait_for "Press any key"
type_keys " "
door_ended
[ "$status" = 0 ] || fail "the door ended with $status, not 0"
wait_for "Connection closed by foreign host"

# The same line as DUVINER's confirmed answer: the six bytes that line 1
# begins with are the questionnaire's, the signature is line 5.
printf '%s\r\nWREN\r\nTESTVILLE\r\n01-04-27\r\n - WREN\r\nYES\r\n' "ONELN $text" >"$work/twin/MISC/DUVINER.ASW"
(cd "$work/twin/MISC" && setsid "$duviner" </dev/null >/dev/null 2>&1) || fail "DUVINER failed on the twin tree"
cmp "$work/MISC/LINES.DAT" "$work/twin/MISC/LINES.DAT" || fail "the wall differs from DUVINER's"
grep -q "WREN" "$work/MISC/DUVDOOR.LOG" || fail "the log names no session of WREN"
echo "ok: a caller's one-liner typed through telnet landed as DUVINER's would"

# ---- a caller who leaves telnet at the question ---------------------------------------
tm kill-server
call "$duv" door wall "$work/DOOR32.SYS" --misc "$work/MISC"
wait_for "(Y/N)"
press C-]
wait_for "telnet>"
type_keys "quit"
press Enter
door_ended
[ "$status" = 0 ] || fail "the door ended with $status, not 0, when the caller left"
cmp "$work/MISC/LINES.DAT" "$work/twin/MISC/LINES.DAT" || fail "the wall changed when the caller left"
[ "$(grep -c "WREN: nothing added" "$work/MISC/DUVDOOR.LOG")" = 1 ] || fail "the log does not say that nothing was added"
echo "ok: a caller who left telnet at the question added nothing"
