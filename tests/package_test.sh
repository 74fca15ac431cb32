#!/bin/bash
# Makes the build's Debian package and reads it back: its control data (name,
# version, architecture, dependencies) and its file list, that the
# executables in it are stripped, for the package's processor and, where
# the build links statically, linked so (but duv's picture helper,
# usr/libexec/duv/duv-picture, linked dynamically, its libraries named as
# dependencies), that the manual pages and the changelog are compressed as
# gzip -9n leaves them, that the copyright file is in Debian's
# machine-readable form, and, where lintian is installed, that it finds no
# error and no warning that the package does not override.
#
# usage: tests/package_test.sh BUILD-DIRECTORY ARCHITECTURE VERSION STATIC(0|1) PICTURE(0|1)
set -euo pipefail

build=${1:?usage: package_test.sh BUILD ARCHITECTURE VERSION STATIC PICTURE}
architecture=${2:?}
version=${3:?}
static=${4:?}
picture=${5:?}
work=$(mktemp -d "${TMPDIR:-/tmp}/duv-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "package_test: $*" >&2
    exit 1
}

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB > "$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log"; fail "cpack failed"; }
package=$work/duv_${version}_${architecture}.deb
[ -f "$package" ] || fail "no $(basename "$package"); made: $(ls "$work")"

field() { dpkg-deb --field "$package" "$1"; }
[ "$(field Package)" = duv ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = "$architecture" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
if [ "$static" = 1 ] && [ "$picture" = 0 ]; then
    [ -z "$depends" ] || fail "a statically linked package depends on: $depends"
else
    grep -q libc6 <<< "$depends" || fail "the C library of what is linked dynamically is not a dependency: '$depends'"
fi
if [ "$picture" = 1 ]; then
    grep -q libansilove <<< "$depends" || fail "duv-picture's libansilove is not a dependency: '$depends'"
fi
dpkg-deb --info "$package" > "$work/info"
grep -q '^ Maintainer:' "$work/info" || fail "no maintainer"

dpkg-deb --contents "$package" > "$work/contents"
for file in DUVINER DUVFILE DUVBBS duv; do
    grep -q "^-rwxr-xr-x .* \./usr/bin/$file$" "$work/contents" || fail "no executable usr/bin/$file"
    grep -q " \./usr/share/man/man1/$file\.1\.gz$" "$work/contents" || fail "no manual page $file.1.gz"
done
helpers=()
if [ "$picture" = 1 ]; then
    grep -q "^-rwxr-xr-x .* \./usr/libexec/duv/duv-picture$" "$work/contents" \
        || fail "no executable usr/libexec/duv/duv-picture"
    helpers+=(usr/libexec/duv/duv-picture)
elif grep -q duv-picture "$work/contents"; then
    fail "a build without libansilove packs a duv-picture"
fi

case $architecture in
    amd64) machine='X86-64' ;;
    arm64) machine='AArch64' ;;
    armhf | armel) machine='ARM' ;;
    *) fail "no processor known for $architecture" ;;
esac
dpkg-deb --extract "$package" "$work/root"
doc=$work/root/usr/share/doc/duv
[ "$(head -1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    || fail "the copyright file is not in the machine-readable form"
grep -q '^License: Expat$' "$doc/copyright" || fail "the copyright file names no Expat (MIT) licence"
[ "$(zcat "$doc/changelog.gz" | head -1)" = "duv ($version) unstable; urgency=medium" ] \
    || fail "the changelog does not begin with $version"
# gzip -9n: no name, no time stamp, the best compression (the header's XFL 2).
for file in "$doc/changelog.gz" "$work"/root/usr/share/man/man1/*.gz; do
    [ "$(od -An -tx1 -N9 "$file" | tr -d ' \n')" = 1f8b08000000000002 ] \
        || fail "$(basename "$file") is not compressed by gzip -9n"
done
for file in "$work"/root/usr/bin/* "${helpers[@]/#/$work/root/}"; do
    readelf -h "$file" | grep -q "Machine: *.*$machine" || fail "$(basename "$file") is not for $machine"
    # Read whole first: grep -q would close the pipe early, and pipefail would see that.
    sections=$(readelf -S "$file")
    if grep -q -E ' \.(symtab|debug_info) ' <<< "$sections"; then fail "$(basename "$file") is not stripped"; fi
    segments=$(readelf -l "$file")
    if [[ $file == */usr/bin/* ]] && [ "$static" = 1 ] && grep -q INTERP <<< "$segments"; then
        fail "$(basename "$file") is linked dynamically"
    fi
    if [[ $file == */duv-picture ]] && ! grep -q INTERP <<< "$segments"; then
        fail "duv-picture is linked statically"
    fi
    # armhf passes floating-point arguments in VFP registers, armel does not.
    if [ "$architecture" = armhf ] || [ "$architecture" = armel ]; then
        vfp=$(readelf -A "$file" | grep -c 'Tag_ABI_VFP_args: VFP registers' || true)
        [ "$architecture" = armhf ] && [ "$vfp" = 0 ] && fail "$(basename "$file") is not armhf"
        [ "$architecture" = armel ] && [ "$vfp" != 0 ] && fail "$(basename "$file") is not armel"
    fi
done
if command -v lintian > /dev/null; then
    findings=$(lintian --fail-on error,warning "$package" 2>&1) \
        || { echo "$findings"; fail "lintian found an error or a warning"; }
else
    echo "package_test: no lintian here, the package is not linted"
fi
echo "package_test: $(basename "$package") is for $architecture, depends on '${depends}', holds the four executables and their pages${helpers:+ and ${helpers[*]}}"
