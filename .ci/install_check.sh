#!/bin/bash
# Installs a finished build into a temporary prefix and runs a host-BBS tree
# from the installed files alone: the first list files from duv init, one
# confirmed answer for each program, and the display files through duv view
# (a picture by the installed duv-picture, where the build has one). Then
# makes the Debian package and looks into it.
#
# usage: .ci/install_check.sh BUILD-DIRECTORY
set -euo pipefail

build=${1:?usage: install_check.sh BUILD-DIRECTORY}
build=$(cd "$build" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/duv-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
tree=$work/tree
bin=$prefix/bin
# duv's picture helper, where the build found libansilove.
picture=
[ -x "$build/bin/duv-picture" ] && picture=libexec/duv/duv-picture

fail() {
    echo "install_check: $*" >&2
    exit 1
}

# The programs blank a local screen when they have one; CI has none, and a
# new session keeps a developer's terminal out of it too.
run_in() {
    local directory=$1
    shift
    if command -v setsid > /dev/null; then
        (cd "$directory" && setsid -w "$@" < /dev/null)
    else
        (cd "$directory" && "$@" < /dev/null)
    fi
}

crlf() { printf '%s\r\n' "$@"; }

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

for program in DUVINER DUVFILE DUVBBS duv; do
    [ -x "$bin/$program" ] || fail "$bin/$program was not installed"
    [ -s "$prefix/share/man/man1/$program.1" ] || fail "manual page $program.1 was not installed"
done
if [ -n "$picture" ]; then
    [ -x "$prefix/$picture" ] || fail "$prefix/$picture was not installed"
fi
if command -v groff > /dev/null; then
    for page in "$prefix"/share/man/man1/*.1; do
        warnings=$(groff -man -t -Tutf8 -ww -z "$page" 2>&1)
        [ -z "$warnings" ] || fail "$page: $warnings"
    done
fi

echo "== first list files"
mkdir -p "$tree/MISC" "$tree/MENU"
"$bin/duv" init "$tree/MISC"
[ -s "$tree/MISC/LINES.DAT" ] && [ -s "$tree/MISC/FILES.DAT" ] || fail "duv init made no list files"
cp "$tree/MISC/LINES.DAT" "$work/LINES.before"
cp "$tree/MISC/FILES.DAT" "$work/FILES.before"
"$bin/duv" init "$tree/MISC" > "$work/kept" || fail "duv init failed on existing list files"
grep -q 'LINES.DAT is there already and was kept' "$work/kept" || fail "duv init did not say it kept LINES.DAT"

echo "== DUVINER and DUVFILE with a confirmed answer"
crlf "000000Hello from the installed tree" "" "" "" ", says CI" "YES" > "$tree/MISC/DUVINER.ASW"
crlf "000000Wanted: the installed manual" "" "" "" " pages" "YES" > "$tree/MISC/DUVFILE.ASW"
for program in DUVINER DUVFILE; do
    status=0
    run_in "$tree/MISC" "$bin/$program" > "$work/$program.out" || status=$?
    [ "$status" -eq 0 ] || { cat -v "$work/$program.out"; fail "$program exited with $status"; }
done
cmp -s "$work/LINES.before" "$tree/MISC/LINES.DAT" && fail "DUVINER left LINES.DAT unchanged"
cmp -s "$work/FILES.before" "$tree/MISC/FILES.DAT" && fail "DUVFILE left FILES.DAT unchanged"
grep -q 'Hello from the installed tree, says CI' "$tree/MISC/LINES.DAT" || fail "the one-liner is not in LINES.DAT"
grep -q 'Wanted: the installed manual pages' "$tree/MISC/FILES.DAT" || fail "the request is not in FILES.DAT"
grep -q NULLDATA "$tree/MISC/DUVINER.ASW" || fail "DUVINER.ASW was not reset"

echo "== DUVBBS with a confirmed answer"
lines=()
for number in $(seq 1 24); do
    case $number in
        5) lines+=("1-555-0100") ;;
        9) lines+=("Software") ;;
        13) lines+=("The Sysop") ;;
        17) lines+=("14400") ;;
        21) lines+=("The Installed Board") ;;
        24) lines+=("$(printf '%37s' '')YES") ;;
        *) lines+=("") ;;
    esac
done
crlf "${lines[@]}" > "$tree/MISC/DUVBBS.ASW"
status=0
run_in "$tree/MISC" "$bin/DUVBBS" > "$work/DUVBBS.out" || status=$?
[ "$status" -eq 0 ] || { cat -v "$work/DUVBBS.out"; fail "DUVBBS exited with $status"; }
grep -q 'The Installed Board' "$tree/MISC/DUVBBS.ASC" || fail "the board is not in DUVBBS.ASC"

echo "== the display files as callers see them"
"$bin/duv" view --color=never "$tree/MISC/LINES.DAT" "$tree/MISC/FILES.DAT" "$tree/MISC/DUVBBS.ASC"
"$bin/duv" view --html "$tree/MISC/DUVBBS.ASC" > "$work/DUVBBS.html"
grep -q 'The Installed Board' "$work/DUVBBS.html" || fail "the HTML page does not show the board"
"$bin/duv" list "$tree/MISC/DUVBBS.ASC" | grep -q 'The Installed Board' || fail "duv list does not show the board"
"$bin/duv" doctor "$tree/MISC" || fail "duv doctor found the installed tree unwell"
if "$bin/duv" view "$tree/MISC/NOPE.DAT" 2> /dev/null; then
    fail "duv view showed a missing file without an error"
fi
if [ -n "$picture" ]; then
    # duv finds its helper from its own installed directory.
    "$bin/duv" view --png="$work/wall.png" "$tree/MISC/LINES.DAT" || fail "the installed duv drew no picture"
    [ "$(od -An -c -N4 "$work/wall.png" | tr -d ' ')" = 211PNG ] || fail "duv view --png wrote no PNG"
fi

if command -v cpack > /dev/null && command -v dpkg-deb > /dev/null && [ -f "$build/CPackConfig.cmake" ]; then
    echo "== Debian package"
    (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB > "$work/cpack.log") \
        || { cat "$work/cpack.log"; fail "cpack failed"; }
    package=$(ls "$work"/*.deb)
    # Read whole first: grep -q would close the pipe early, and pipefail would see that.
    info=$(dpkg-deb --info "$package")
    grep -q 'Maintainer:' <<< "$info" || fail "the package has no maintainer"
    contents=$(dpkg-deb --contents "$package")
    for file in bin/DUVINER bin/DUVFILE bin/DUVBBS bin/duv share/man/man1/duv.1 $picture; do
        grep -q "$file" <<< "$contents" || fail "the package lacks $file"
    done
    echo "$(basename "$package") holds the programs, the tools and the manual pages"
fi

echo "install_check: the installed files work"
