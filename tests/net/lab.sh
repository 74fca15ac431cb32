# A test network of boards on 127.0.0.1, each with its own crashmail (the
# tosser, over JAM bases) and binkd (the mailer), for the InterBBS tests.
# Source it, then:
#
#   lab_init                      a lab in a fresh temporary directory
#   lab_pair                      or all of the below for boards A and B
#   lab_board A 101 "Board A"     board A is node 21:1/101, duv its point .1
#   lab_link A B                  A and B exchange the two areas
#   lab_start                     each board's tosser settings and bases, and
#                                 its binkd server on a free port
#   lab_toss A                    crashmail TOSS, a second after A's last
#   lab_poll A                    A calls every link with mail waiting
#   lab_event A                   A's mail event: toss, duv net, toss, poll
#
# Every binkd that the lab starts is ended by its pid when the shell exits,
# whatever happens. A board's files are under $LAB/NAME: in/ (the tosser's
# and the mailer's inbound, where duv leaves its packets), out/ (binkd's
# outbound), pkt/ tmp/, msg/ (the JAM bases wall, list, bad, netmail),
# misc/ (the host's MISC with DUVNET.INI), crashmail.prefs, binkd.cfg.

# Set by the test's caller: DUV_BIN, the built programs' directory (duv,
# DUVINER, DUVBBS); or DUV, the sysop's command alone.
LAB_SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
DUV=${DUV:-${DUV_BIN:?DUV_BIN must name the directory of the built programs}/duv}

LAB_ZONE=21
LAB_NET=1
LAB_WALL_AREA=IBBS_WALL
LAB_LIST_AREA=IBBS_LIST
LAB_BOARDS=()
LAB_PIDS=()
declare -A LAB_NODE LAB_NAME LAB_PORT LAB_LINKS LAB_TOSSED LAB_AT_NODE

lab_fail() {
    echo "lab: $*" >&2
    exit 1
}

lab_init() {
    LAB=$(mktemp -d "${TMPDIR:-/tmp}/duv-net-lab.XXXXXX")
    trap lab_end EXIT
    trap 'exit 130' INT TERM
}

# Ends the binkd servers by pid. A failed test shows the boards' logs and,
# but in CI, leaves the lab's files for reading; LAB_KEEP=1 leaves them always.
lab_end() {
    local status=$?
    local pid
    for pid in "${LAB_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${LAB_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    LAB_PIDS=()
    if [ -n "${LAB:-}" ]; then
        [ "$status" -eq 0 ] || lab_show_logs >&2
        if [ -n "${LAB_KEEP:-}" ] || { [ "$status" -ne 0 ] && [ -z "${CI:-}" ]; }; then
            echo "lab: files kept in $LAB" >&2
        else
            rm -rf "$LAB"
        fi
    fi
    return "$status"
}

lab_show_logs() {
    local b
    for b in "${LAB_BOARDS[@]}"; do
        echo "---- $b: crashmail.log"
        tail -n 40 "$LAB/$b/crashmail.log" 2>/dev/null || true
        echo "---- $b: binkd.log"
        tail -n 20 "$LAB/$b/binkd.log" 2>/dev/null || true
    done
}

lab_addr() { echo "$LAB_ZONE:$LAB_NET/${LAB_NODE[$1]}"; }
lab_duv_addr() {
    if [ -n "${LAB_AT_NODE[$1]:-}" ]; then lab_addr "$1"; else echo "$(lab_addr "$1").1"; fi
}
lab_duv_password() { echo "duv$1pw" | tr 'A-Z' 'a-z'; }

# lab_board NAME NODE BOARD-NAME [at-node]: the board's directories, its
# MISC tree (the sample's, with the first list files) and its DUVNET.INI;
# duv writes from the board's point .1, or with "at-node" from the board's
# own address.
lab_board() {
    local b=$1 d=$LAB/$1
    LAB_BOARDS+=("$b")
    [ "${4:-}" != at-node ] || LAB_AT_NODE[$b]=1
    LAB_NODE[$b]=$2
    LAB_NAME[$b]=$3
    LAB_LINKS[$b]=""
    LAB_TOSSED[$b]=0
    mkdir -p "$d"/{in,out,pkt,tmp,msg,misc,post}
    cp "$LAB_SOURCE/sample/MISC/"* "$d/misc/"
    cp -r "$LAB_SOURCE/sample/MENU" "$d/MENU"
    "$DUV" init "$d/misc" >/dev/null || lab_fail "duv init $d/misc failed"
    lab_write_ini "$b"
}

lab_write_ini() {
    local b=$1 d=$LAB/$1
    (umask 077 && cat >"$d/misc/DUVNET.INI" <<INI
; Lab board $b: duv writes from $(lab_duv_addr "$b")
board = ${LAB_NAME[$b]}
address = $(lab_duv_addr "$b")
password = $(lab_duv_password "$b")
inbound = $d/in
sysop = Sysop $b
wall = $d/msg/wall
wall_area = $LAB_WALL_AREA
list = $d/msg/$([ "$LAB_LIST_AREA" = "$LAB_WALL_AREA" ] && echo wall || echo list)
list_area = $LAB_LIST_AREA
INI
    )
}

# The usual lab: boards A and B, linked, their servers started.
lab_pair() {
    lab_init
    lab_board A 101 "Board A"
    lab_board B 102 "Board B"
    lab_link A B
    lab_start
}

lab_link() {
    LAB_LINKS[$1]+=" $2"
    LAB_LINKS[$2]+=" $1"
}

# crashmail's settings of BOARD: its address, its links and duv's point as
# nodes with their packet passwords, both areas sent to the links and, with
# "@", taken from duv's point and never sent to it. With "alone", no links.
lab_write_prefs() {
    local b=$1 d=$LAB/$1 l exports area links=${LAB_LINKS[$1]}
    [ "${2:-}" = alone ] && links=""
    exports=""
    for l in $links; do
        exports+=" $(lab_addr "$l")"
    done
    exports+=" @$(lab_duv_addr "$b")"
    {
        cat <<PREFS
SYSOP "Sysop $b"
LOGFILE "$d/crashmail.log"
LOGLEVEL 5
STATSFILE "$d/crashmail.stats"
DUPEFILE "$d/crashmail.dupes" 20000
DUPEMODE IGNORE
LOOPMODE LOG
DEFAULTZONE $LAB_ZONE
INBOUND "$d/in"
OUTBOUND "$d/out"
TEMPDIR "$d/tmp"
CREATEPKTDIR "$d/tmp"
PACKETDIR "$d/pkt"
NOROUTE
IMPORTSEENBY
$([ "${LAB_CHECKSEENBY:-1}" = 1 ] && echo CHECKSEENBY)
AKA $(lab_addr "$b")
DOMAIN "fidonet"
PREFS
        for l in $links; do
            echo "NODE $(lab_addr "$l") \"\" \"$(lab_link_password "$b" "$l")\""
        done
        echo "NODE $(lab_duv_addr "$b") \"\" \"$(lab_duv_password "$b")\""
        echo "NETMAIL \"NETMAIL\" $(lab_addr "$b") JAM \"$d/msg/netmail\""
        echo "AREA \"BAD\" $(lab_addr "$b") JAM \"$d/msg/bad\""
        local areas=("$LAB_WALL_AREA wall")
        [ "$LAB_LIST_AREA" = "$LAB_WALL_AREA" ] || areas+=("$LAB_LIST_AREA list")
        for area in "${areas[@]}"; do
            set -- $area
            echo "AREA \"$1\" $(lab_addr "$b") JAM \"$d/msg/$2\""
            echo "EXPORT$exports"
        done
    } >"$d/crashmail.prefs"
}

# The packet password between two links, the same from either side.
lab_link_password() {
    if [[ "$1" < "$2" ]]; then echo "pw$1$2"; else echo "pw$2$1"; fi | tr 'A-Z' 'a-z'
}

# binkd's settings of BOARD: its server on 127.0.0.1 and its port, each
# link's server as the lab placed it; what it receives goes into the
# tosser's inbound.
lab_write_binkd() {
    local b=$1 d=$LAB/$1 l
    {
        echo "domain fidonet $d/out $LAB_ZONE"
        echo "address $(lab_addr "$b")@fidonet"
        echo "sysname \"${LAB_NAME[$b]}\""
        echo "sysop \"Sysop $b\""
        echo "location \"Lab\""
        echo "nodeinfo 115200,TCP,BINKP"
        echo "iport ${LAB_PORT[$b]}"
        echo "bindaddr 127.0.0.1"
        echo "inbound $d/in"
        echo "inbound-nonsecure $d/in"
        echo "temp-inbound $d/tmp"
        echo "log $d/binkd.log"
        echo "loglevel 4"
        echo "pid-file $d/binkd.pid"
        echo "try 1"
        echo "hold 1"
        echo "timeout 20"
        for l in ${LAB_LINKS[$b]}; do
            echo "node $(lab_addr "$l")@fidonet 127.0.0.1:${LAB_PORT[$l]} lab -"
        done
    } >"$d/binkd.cfg"
}

# A port that nothing on 127.0.0.1 listens on now.
lab_free_port() {
    local port tries=0
    while [ $tries -lt 200 ]; do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
        tries=$((tries + 1))
    done
    lab_fail "no free port"
}

# The tosser's settings and a binkd server for every board. A board's
# tosser makes its bases at its first toss into each area, as on a board
# that has been on the network for a while: a welcome from the sysop to All,
# tossed before the links are set, so that it goes nowhere (and, writing no
# packet for a link, needs no second before the next toss). A server that
# could not take its port (another process took it meanwhile) is started
# again on another one.
lab_start() {
    local b
    for b in "${LAB_BOARDS[@]}"; do
        LAB_PORT[$b]=$(lab_free_port)
    done
    for b in "${LAB_BOARDS[@]}"; do
        lab_write_prefs "$b" alone
        lab_welcome "$b"
        lab_write_prefs "$b"
        lab_write_binkd "$b"
    done
    for b in "${LAB_BOARDS[@]}"; do
        lab_start_binkd "$b"
    done
}

lab_welcome() {
    local b=$1 d=$LAB/$1 area n=0
    mkdir -p "$d/welcome"
    printf 'Welcome to the echo area of %s.\n' "${LAB_NAME[$b]}" >"$d/welcome.txt"
    for area in $(printf '%s\n' "$LAB_WALL_AREA" "$LAB_LIST_AREA" | sort -u); do
        crashwrite DIR "$d/welcome" FROMNAME "Sysop $b" FROMADDR "$(lab_addr "$b")" TONAME All \
            SUBJECT Welcome AREA "$area" ORIGIN "${LAB_NAME[$b]}" TEXT "$d/welcome.txt" \
            PKTFROMADDR "$(lab_addr "$b")" PKTTOADDR "$(lab_addr "$b")" >>"$d/crashwrite.out" 2>&1 \
            || lab_fail "crashwrite of $b's welcome failed"
        n=$((n + 1))
        mv "$d"/welcome/*.pkt "$d/welcome/0000000$n.pkt.new"
    done
    for area in "$d"/welcome/*.new; do mv "$area" "${area%.new}"; done
    crashmail SETTINGS "$d/crashmail.prefs" TOSSDIR "$d/welcome" NOSECURITY >>"$d/crashmail.out" 2>&1 \
        || lab_fail "crashmail on $b failed"
    [ -f "$d/msg/wall.jhr" ] || lab_fail "$b's tosser made no base"
}

lab_start_binkd() {
    local b=$1 d=$LAB/$1 tries=0 waited pid other
    while :; do
        : >"$d/binkd.log"
        binkd -s -q "$d/binkd.cfg" >"$d/binkd.out" 2>&1 &
        pid=$!
        LAB_PIDS+=("$pid")
        waited=0
        while [ $waited -lt 200 ]; do
            kill -0 "$pid" 2>/dev/null || break
            grep -q 'servmgr listen' "$d/binkd.log" 2>/dev/null && return 0
            sleep 0.05
            waited=$((waited + 1))
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        tries=$((tries + 1))
        [ $tries -lt 5 ] || { cat "$d/binkd.out" "$d/binkd.log" >&2; lab_fail "binkd of $b did not start"; }
        LAB_PORT[$b]=$(lab_free_port)
        for other in "${LAB_BOARDS[@]}"; do
            lab_write_binkd "$other"
        done
    done
}

# crashmail TOSS on board NAME (extra words go to crashmail), at least a
# second after that board's last toss: crashmail names a packet by the
# second, and a second toss in the same second overwrote the first one's.
lab_toss() {
    local b=$1 d=$LAB/$1
    shift
    while [ $(($(date +%s%N) / 1000000)) -lt $((LAB_TOSSED[$b] + 1050)) ]; do
        sleep 0.1
    done
    crashmail SETTINGS "$d/crashmail.prefs" "${@:-TOSS}" >>"$d/crashmail.out" 2>&1 \
        || { tail -n 20 "$d/crashmail.out" >&2; lab_fail "crashmail on $b failed"; }
    LAB_TOSSED[$b]=$(($(date +%s%N) / 1000000))
}

# One binkd session from board NAME to every link with mail waiting; the
# links' .hld and .try files of an earlier refused call go first.
lab_poll() {
    local b=$1 d=$LAB/$1 l
    rm -f "$d"/out/*.hld "$d"/out/*.try
    for l in ${LAB_LINKS[$b]}; do
        binkd -p -q -P "$(lab_addr "$l")@fidonet" "$d/binkd.cfg" >>"$d/binkd.out" 2>&1 \
            || { tail -n 20 "$d/binkd.log" >&2; lab_fail "binkd poll from $b to $l failed"; }
        return 0
    done
}

# ---- what the tests look at -------------------------------------------------

# Runs duv with the words given; its output is in $LAB/duv.out, its status
# the function's.
lab_duv() {
    "$DUV" "$@" >"$LAB/duv.out" 2>&1
}

# lab_net BOARD WORDS...: `duv net WORDS... MISC` on the board; fails the
# test when it does not exit 0. Its one line is in $LAB/duv.out.
lab_net() {
    local b=$1
    shift
    lab_duv net "$@" "$LAB/$b/misc" || { cat "$LAB/duv.out" >&2; lab_fail "duv net $* on $b failed"; }
}

# A caller's one-liner on BOARD through DUVINER's questionnaire: TEXT signed
# " - NAME", as the sample questionnaire signs.
lab_caller_line() {
    local b=$1 text=$2 name=$3 misc=$LAB/$1/misc
    printf 'Text: %s\r\n1\r\n2\r\n3\r\n - %s\r\nPost it? YES\r\n' "$text" "$name" >"$misc/DUVINER.ASW"
    (cd "$misc" && setsid -w "$DUV_BIN/DUVINER" </dev/null >/dev/null 2>&1) || lab_fail "DUVINER on $b failed"
}

# A caller's board on BOARD through DUVBBS's questionnaire of 24 lines:
# name, phone, sysop, software, baud.
lab_caller_board() {
    local b=$1 misc=$LAB/$1/misc
    {
        printf 'answer 1\r\nanswer 2\r\nanswer 3\r\nanswer 4\r\n%s\r\n' "$3"
        printf 'answer 6\r\nanswer 7\r\nanswer 8\r\n%s\r\n' "$5"
        printf 'answer 10\r\nanswer 11\r\nanswer 12\r\n%s\r\n' "$4"
        printf 'answer 14\r\nanswer 15\r\nanswer 16\r\n%s\r\n' "$6"
        printf 'answer 18\r\nanswer 19\r\nanswer 20\r\n%s\r\n' "$2"
        printf 'answer 22\r\nanswer 23\r\nIs this information correct?         YES\r\n'
    } >"$misc/DUVBBS.ASW"
    (cd "$misc" && setsid -w "$DUV_BIN/DUVBBS" </dev/null >/dev/null 2>&1) || lab_fail "DUVBBS on $b failed"
}

# The wall's entries of BOARD, newest first, one a line: the bytes of
# LINES.DAT's places after the entry prefix, the empty ones left out.
lab_wall() {
    tail -n +6 "$LAB/$1/misc/LINES.DAT" | LC_ALL=C sed -e 's/\r$//' -e 's/^|05\xb3|09//' -e '/^$/d'
}

# The wall's entry N (1 the newest) of BOARD, its bytes after the prefix.
lab_wall_entry() {
    lab_wall "$1" | sed -n "${2}p"
}

# Fails the test with both texts when they differ.
lab_expect() {
    local what=$1 want=$2 got=$3
    if [ "$want" != "$got" ]; then
        printf 'lab: %s\n  want: %q\n  got:  %q\n' "$what" "$want" "$got" >&2
        exit 1
    fi
}

# The texts of the messages of a JAM base, each as its CR-ended lines
# (with LF added), in the order the base holds them: its .jdt alone.
lab_base_texts() {
    tr '\r' '\n' <"$1.jdt"
}

# Posts from a board outside the lab (21:1/199), written by crashmail's own
# tool: lab_peer_write queues one in BOARD's post/ (crashwrite names its
# packets by the second, so each is written alone and renamed), and
# lab_peer_toss tosses them on BOARD as if a link had sent them.
#   lab_peer_write BOARD AREA TO FROM SUBJECT TEXT-FILE [crashwrite words...]
LAB_POSTS=0
lab_peer_write() {
    local b=$1 d=$LAB/$1 area=$2 to=$3 from=$4 subject=$5 text=$6 one
    shift 6
    one=$d/post.one
    rm -rf "$one" && mkdir -p "$one" "$d/post"
    crashwrite DIR "$one" FROMNAME "$from" FROMADDR "$LAB_ZONE:$LAB_NET/199" TONAME "$to" \
        SUBJECT "$subject" AREA "$area" ORIGIN "Peer board" TEXT "$text" \
        PKTFROMADDR "$LAB_ZONE:$LAB_NET/199" PKTTOADDR "$(lab_addr "$b")" "$@" >>"$d/crashwrite.out" 2>&1 \
        || { tail "$d/crashwrite.out" >&2; lab_fail "crashwrite failed"; }
    LAB_POSTS=$((LAB_POSTS + 1))
    mv "$one"/*.pkt "$d/post/$(printf '%08x' "$LAB_POSTS").pkt"
    rmdir "$one"
}

lab_peer_toss() {
    lab_toss "$1" TOSSDIR "$LAB/$1/post" NOSECURITY
}

# Waits (up to 20 s) until the file pattern PATTERN matches a file.
lab_wait_for() {
    local tries=0
    until compgen -G "$1" >/dev/null; do
        tries=$((tries + 1))
        [ $tries -lt 400 ] || lab_fail "nothing came: $1"
        sleep 0.05
    done
}

# A board's mail event, as its sysop would run it: the tosser takes in what
# the links sent, `duv net` takes in and posts, the tosser takes duv's
# packets and queues them for the links, and binkd calls them.
lab_event() {
    local b=$1
    lab_toss "$b"
    lab_net "$b"
    cp "$LAB/duv.out" "$LAB/$b/net.out"
    lab_keep_sent "$b"
    lab_toss "$b"
    lab_poll "$b"
}

# Keeps a copy of the packets that duv left in BOARD's inbound (the toss
# before took the links' packets), in $LAB/BOARD/sent/.
LAB_SENT=0
lab_keep_sent() {
    local p
    mkdir -p "$LAB/$1/sent"
    for p in "$LAB/$1"/in/*.pkt; do
        [ -f "$p" ] || continue
        LAB_SENT=$((LAB_SENT + 1))
        cp "$p" "$LAB/$1/sent/$LAB_SENT.pkt"
    done
}

# lab_expect_intact FROM TO BASE: every message of every packet that duv
# sent from board FROM stands, each of its text lines unchanged and in
# order, in board TO's base BASE (wall or list).
lab_expect_intact() {
    local p found=0
    for p in "$LAB/$1"/sent/*.pkt; do
        [ -f "$p" ] || continue
        found=1
        lab_packet_texts "$p" >"$LAB/sent.txt"
        lab_base_texts "$LAB/$2/msg/$3" >"$LAB/stored.txt"
        awk '
            FNR == NR { if ($0 == "") { n++ } else { want[n, ++len[n]] = $0 }; next }
            { got[++m] = $0 }
            END {
                for (k = 0; k <= n; k++) {
                    if (!len[k]) continue
                    hit = 0
                    for (i = 1; i + len[k] - 1 <= m && !hit; i++) {
                        hit = 1
                        for (j = 1; j <= len[k]; j++)
                            if (got[i + j - 1] != want[k, j]) { hit = 0; break }
                    }
                    if (!hit) { print "not stored whole: " want[k, 1] " ..."; bad = 1 }
                }
                exit bad
            }' "$LAB/sent.txt" "$LAB/stored.txt" >&2 \
            || lab_fail "a message of $p does not stand whole in $2's $3 base"
    done
    [ $found = 1 ] || lab_fail "$1 sent no packet"
}

# Fails the test when a tosser refused anything (a .bad packet, a message
# in BAD, a "!" line in its log) or sent anything to a duv address.
lab_expect_clean() {
    local b d bad
    for b in "${LAB_BOARDS[@]}"; do
        d=$LAB/$b
        bad=$(find "$d/in" "$d/post" -name '*.bad' 2>/dev/null)
        [ -z "$bad" ] || lab_fail "$b's tosser refused: $bad"
        if grep -E 'Bad messages: +[1-9]|Duplicate messages: +[1-9]|^! ' "$d/crashmail.log"; then
            lab_fail "$b's tosser found fault"
        fi
        [ ! -s "$d/msg/bad.jdx" ] || lab_fail "$b's BAD area holds messages"
        if grep -F "to $(lab_duv_addr "$b")" "$d/crashmail.log"; then
            lab_fail "$b's tosser sent mail to duv's address"
        fi
        [ -z "$(find "$d/out" -name '*.pnt')" ] || lab_fail "$b's outbound holds mail for a point"
    done
}

# The text lines of the echomail messages in a packet, as its writer wrote
# them: what follows each AREA line up to the message's NUL, less the ^A
# kludges. One line each, LF-ended, an empty line after each message.
lab_packet_texts() {
    tr '\000\r' '\n\n' <"$1" | awk '
        /^AREA:/ { inside = 1; next }
        inside && $0 == "" { inside = 0; print ""; next }
        inside && substr($0, 1, 1) != "\001" { print }'
}
