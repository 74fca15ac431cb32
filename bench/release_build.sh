# The build that a bench times, for the benches to source:
#   build_dir=$(release_build "${1:-}" "$scratch" TARGET...)
# The first argument, when given, is a configured and built tree, taken as
# it is; else a release build (static, the default) of the targets is made
# in SCRATCH/build, with Ninja where it is installed. Prints the tree's path.
release_build() {
    local given=$1 scratch=$2
    shift 2
    if [ -n "$given" ]; then
        (cd "$given" && pwd)
        return
    fi
    local source_dir generator=()
    source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
    printf 'release build in %s\n' "$scratch/build" >&2
    cmake -S "$source_dir" -B "$scratch/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DDUV_TESTS=OFF >/dev/null
    cmake --build "$scratch/build" -j2 --target "$@" >/dev/null
    printf '%s\n' "$scratch/build"
}
