#!/usr/bin/env bash
# Builds the programs and runs them on a copy of the sample host-BBS tree
# beside this script, then shows what the runs changed and the display
# files as callers see them. The repository itself is left untouched.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${DUV_BUILD:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target DUVINER DUVFILE DUVBBS duv >/dev/null
bin=$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/bbs
mkdir "$tree"
cp -r "$here/MISC" "$here/MENU" "$tree/"
"$bin/duv" init "$tree/MISC" >/dev/null   # the first, empty list files
cp -r "$tree" "$work/before"

# The host runs each program with no arguments in MISC. Run here without a
# controlling terminal, so that DUVINER and DUVFILE leave this screen alone.
run() {
    local status=0
    (cd "$tree/MISC" && setsid -w "$bin/$1" </dev/null) || status=$?
    echo "$1 ended with exit status $status"
}
run DUVINER
run DUVFILE
run DUVBBS
# The install road: an answer record whose line 5 ends with the install marker.
printf 'install\r\n\r\n\r\n\r\nmenu [\xfe\xfe]\r\n\r\n' >>"$tree/MISC/DUVINER.ASW"
run DUVINER

echo
echo "What the runs changed:"
(cd "$work" && diff -rq before bbs | sed -e "s|$work/||g" -e 's|^|  |') || true
for file in MISC/DUVINER.ASW MENU/AUTO.MNU; do
    echo
    echo "$file, byte for byte:"
    od -c "$tree/$file" | sed 's/^/  /'
done
for file in LINES.DAT FILES.DAT DUVBBS.ASC; do
    echo
    echo "MISC/$file as callers see it:"
    "$bin/duv" view "$tree/MISC/$file"
done

# What the sysop's command makes of the tree: the entries, and a check of
# every file the programs need.
for file in LINES.DAT FILES.DAT DUVBBS.ASC; do
    echo
    echo "duv list MISC/$file:"
    (cd "$tree" && "$bin/duv" list "MISC/$file") | sed 's/^/  /'
done
echo
echo "duv doctor MISC:"
(cd "$tree" && "$bin/duv" doctor MISC) | sed 's/^/  /'

