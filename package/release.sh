#!/bin/bash
# Makes every package of this source tree in one folder, with
# duv-VERSION.SHA256SUMS over those it made: the Debian packages for amd64
# (built natively), arm64, armhf and armel, the win64 and win32 zips, and
# the DOS zip (DUV220D.ZIP for 2.2.0). Each is built afresh, without the
# tests, in a temporary folder of the script's own, with its output in a
# log there; lintian then checks each Debian package and mandoc the manual
# pages, and a finding stops the release. The temporary folder goes when the
# release is made, and stays, named, when a build or a check fails.
#
# In FOLDER the script replaces only files of its own names for this
# version (duv_2.2.0_amd64.deb, duv-2.2.0-win64.zip, DUV220D.ZIP,
# duv-2.2.0.SHA256SUMS, ...): everything else there is left as it is, so
# FOLDER may be a file area or a downloads folder.
#
# Every run for one commit gives the same bytes: the time stamps are the
# commit's (from a source tree without git, as `git archive` makes, the date
# of NEWS's first heading) and no path of the build reaches a package
# (CMakeLists.txt).
#
# usage: package/release.sh [FOLDER [PACKAGE...]]
#   FOLDER   where the packages go, from the caller's directory; build-release
#            in the source tree by default
#   PACKAGE  amd64 arm64 armhf armel win64 win32 dos; all by default
# JOBS=N sets the parallel jobs of each build (all processors by default).
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
# The file modes that CPack writes into a package's ar archive follow the umask.
umask 022
source=$(pwd -P)
start=$SECONDS

out=${1:-$PWD/build-release}
[[ $out == /* ]] || out=$caller/$out
if [ $# -gt 0 ]; then shift; fi
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(amd64 arm64 armhf armel win64 win32 dos)
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-$(nproc)}
version=$(sed -n 's/^project(duv VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

fail() {
    echo "release: $*" >&2
    exit 1
}
need() { # PROGRAM DEBIAN-PACKAGE
    command -v "$1" > /dev/null || fail "$1 is missing: sudo apt-get install -y $2"
}

# What each package is built with: its toolchain file (none for the native
# build), the compiler that file names and the Debian package holding it.
declare -A toolchain compiler holder
toolchain=([amd64]='' [arm64]=aarch64-linux-gnu [armhf]=arm-linux-gnueabihf [armel]=arm-linux-gnueabi
    [win64]=mingw-w64-x86_64 [win32]=mingw-w64-i686 [dos]=dos-i386)
compiler=([amd64]=g++ [arm64]=aarch64-linux-gnu-g++ [armhf]=arm-linux-gnueabihf-g++
    [armel]=arm-linux-gnueabi-g++ [win64]=x86_64-w64-mingw32-g++-posix [win32]=i686-w64-mingw32-g++-posix
    [dos]=clang++)
holder=([amd64]=g++ [arm64]=g++-aarch64-linux-gnu [armhf]=g++-arm-linux-gnueabihf
    [armel]=g++-arm-linux-gnueabi [win64]=g++-mingw-w64-x86-64-posix [win32]=g++-mingw-w64-i686-posix
    [dos]=clang)

# Everything is checked before the first build starts.
for tool in cmake:cmake make:make gzip:gzip dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev \
    lintian:lintian mandoc:mandoc zip:zip sha256sum:coreutils; do
    need "${tool%%:*}" "${tool#*:}"
done
for name in "${packages[@]}"; do
    [ -v "toolchain[$name]" ] || fail "no package '$name'; there are amd64 arm64 armhf armel win64 win32 dos"
    if [ -n "${compiler[$name]:-}" ]; then need "${compiler[$name]}" "${holder[$name]}"; fi
done
if [[ " ${packages[*]} " == *" dos "* ]]; then
    need ld.lld lld
    need llvm-ar llvm
    # The 32-bit headers, without what they recommend (else apt removes the ARM cross compilers).
    [ -f /usr/include/x86_64-linux-gnu/gnu/stubs-32.h ] && [ -d /usr/include/x86_64-linux-gnu/c++/12/32 ] \
        || fail "the 32-bit headers are missing: sudo apt-get install -y --no-install-recommends libc6-dev-i386 lib32stdc++-12-dev"
fi
if [[ " ${packages[*]} " == *" amd64 "* ]]; then
    [ "$(dpkg --print-architecture)" = amd64 ] || fail "amd64 is built natively, on an amd64 machine"
    # The native build's duv-picture draws duv view --png's pictures with libansilove.
    [ -f /usr/include/ansilove.h ] || fail "libansilove is missing: sudo apt-get install -y libansilove-dev"
fi
# Where the time stamps come from, as the builds take it (CMakeLists.txt).
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$source" ]; then
    [ -z "$(git status --porcelain --untracked-files=no)" ] \
        || echo "release: the working tree has changes that are not committed: these packages are not the commit's" >&2
    origin="of commit $(git log -1 --format='%h, %cd' --date=iso-strict)"
else
    heading=$(grep -m1 -E '^[0-9]+\.[0-9]+\.[0-9]+ \([0-9]{4}-[0-9]{2}-[0-9]{2}\)$' NEWS || true)
    [ "${heading%% *}" = "$version" ] \
        || fail "no git history here, and NEWS does not begin with the heading \"$version (YYYY-MM-DD)\" that would date the packages"
    date=${heading#* (}
    origin="from a source tree without git, dated ${date%)} by NEWS's first heading"
fi
[ -z "${SOURCE_DATE_EPOCH:-}" ] || origin="$origin, with the caller's SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"

names=()
for name in "${packages[@]}"; do
    case $name in
        win*) names+=("duv-$version-$name.zip") ;;
        dos) names+=("DUV${version//./}D.ZIP") ;;
        *) names+=("duv_${version}_$name.deb") ;;
    esac
done
sums=duv-$version.SHA256SUMS

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/duv-$version-release.XXXXXX")
# Only this run's own names: what a failed run leaves is never taken for a package.
(cd "$out" && rm -f -- "${names[@]}" "$sums")
echo "release: duv $version $origin into $out (the builds in $work)"

made=()
pages=()
for index in "${!packages[@]}"; do
    name=${packages[$index]}
    package=${names[$index]}
    file=${toolchain[$name]:+cmake/${toolchain[$name]}.cmake}
    build=$work/build-$name
    log=$work/$name.log
    echo "== $name"
    {
        cmake -S "$source" -B "$build" ${file:+--toolchain "$source/$file"} \
            -DCMAKE_BUILD_TYPE=Release -DDUV_TESTS=OFF &&
            cmake --build "$build" &&
            case $name in
                # The DOS build's zip target is to make its 8.3-named zip, DUV220D.ZIP for 2.2.0.
                win* | dos) cmake --build "$build" --target zip ;;
                *) (cd "$build" && cpack -G DEB) ;;
            esac
    } > "$log" 2>&1 || { tail -n 30 "$log"; fail "$name failed; all of its output is in $log"; }
    [ -f "$build/$package" ] || fail "$name made no $package (see $log)"
    cp "$build/$package" "$out/"
    made+=("$package")
    if [[ $package == *.deb ]]; then
        findings=$(lintian --fail-on error,warning "$out/$package" 2>&1) \
            || { echo "$findings"; fail "lintian: $package is not clean"; }
        pages+=("$build"/man/*.1)
    fi
done
# The pages as the Debian packages' builds made them, with the version and date.
if [ ${#pages[@]} -gt 0 ]; then
    findings=$(mandoc -Tlint "${pages[@]}" 2>&1) || true
    [ -z "$findings" ] || { echo "$findings"; fail "mandoc: the manual pages are not clean"; }
fi

(cd "$out" && sha256sum -- "${made[@]}" > "$sums.new" && mv -f -- "$sums.new" "$sums")
cat "$out/$sums"
rm -rf "$work"
echo "release: $sums and the ${#made[@]} package(s) it sums up in $out, in $((SECONDS - start)) s"
