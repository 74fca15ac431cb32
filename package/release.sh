#!/bin/bash
# Makes every package of this commit in one folder, with SHA256SUMS over
# them: the Debian packages for amd64 (built natively), arm64, armhf and
# armel, the win64 and win32 zips, and the DOS zip (DUV220D.ZIP for 2.2.0).
# Each is built afresh, without the tests, in
# FOLDER/build-NAME (its output in FOLDER/build-NAME.log); lintian then
# checks each Debian package and mandoc the manual pages, and a finding
# stops the release. Every run for one commit gives the same bytes: the time
# stamps are the commit's and no path of the build reaches a package
# (CMakeLists.txt).
#
# usage: package/release.sh [FOLDER [PACKAGE...]]
#   FOLDER   where the packages go; build-release by default
#   PACKAGE  amd64 arm64 armhf armel win64 win32 dos; all by default
# JOBS=N sets the parallel jobs of each build (all processors by default).
set -euo pipefail
cd "$(dirname "$0")/.."
# The file modes that CPack writes into a package's ar archive follow the umask.
umask 022
source=$PWD
start=$SECONDS

out=${1:-build-release}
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
for tool in cmake:cmake make:make git:git gzip:gzip dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev \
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
    # The native duv draws pictures (duv view --png) with libansilove.
    [ -f /usr/include/ansilove.h ] || fail "libansilove is missing: sudo apt-get install -y libansilove-dev"
fi
[ -z "$(git status --porcelain --untracked-files=no)" ] \
    || echo "release: the working tree has changes that are not committed: these packages are not the commit's" >&2

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.deb "$out"/*.zip "$out"/*.ZIP "$out/SHA256SUMS"
echo "release: duv $version of commit $(git log -1 --format='%h, %cd' --date=iso-strict) into $out"

made=()
pages=()
for name in "${packages[@]}"; do
    file=${toolchain[$name]:+cmake/${toolchain[$name]}.cmake}
    build=$out/build-$name
    log=$build.log
    echo "== $name"
    rm -rf "$build"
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
    case $name in
        win*) package=duv-$version-$name.zip ;;
        dos) package=DUV${version//./}D.ZIP ;;
        *) package=duv_${version}_$name.deb ;;
    esac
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

(cd "$out" && sha256sum -- "${made[@]}" > SHA256SUMS)
cat "$out/SHA256SUMS"
echo "release: ${#made[@]} packages in $out, in $((SECONDS - start)) s"
