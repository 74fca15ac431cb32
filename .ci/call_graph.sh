#!/usr/bin/env bash
# The call graph between the runtime's files, read off their objects'
# symbols: one line "caller -> callee" for each file that uses a symbol
# another defines, then each circle of files that call each other, if any.
# Exits 1 when there is a circle, so that CI keeps the runtime in levels.
# usage: [NM=x86_64-w64-mingw32-nm] .ci/call_graph.sh BUILD-DIRECTORY [--quiet]
set -euo pipefail
build=${1:?usage: call_graph.sh BUILD-DIRECTORY [--quiet]}
quiet=${2:-}
objects=$(find "$build/runtime/CMakeFiles/runtime.dir" "$build/runtime/CMakeFiles/runtime_base.dir" \( -name "*.o" -o -name "*.obj" \) | sort)
[ -n "$objects" ] || { echo "call_graph: no runtime objects in $build" >&2; exit 2; }
for o in $objects; do
    file=$(basename "$o"); file=${file%.cpp.o*}; file=${file%.cpp.obj}
    ${NM:-nm} --defined-only "$o" | awk -v f="$file" '$2 ~ /^[TWDBRV]$/ {print "D", f, $3}'
    ${NM:-nm} --undefined-only "$o" | awk -v f="$file" '{print "U", f, $2}'
done | awk -v quiet="$quiet" '
    $1 == "D" { if (!($3 in owner)) owner[$3] = $2; next }
    { uses[++n] = $2 " " $3 }
    END {
        for (i = 1; i <= n; i++) {
            split(uses[i], p, " ")
            if ((p[2] in owner) && owner[p[2]] != p[1]) edge[p[1] " " owner[p[2]]] = 1
        }
        for (e in edge) { split(e, p, " "); out[p[1]] = out[p[1]] " " p[2]; node[p[1]]; node[p[2]] }
        if (quiet != "--quiet")
            for (e in edge) { split(e, p, " "); print p[1] " -> " p[2] | "sort" }
        close("sort")
        # Files on a circle: those that reach themselves.
        circles = 0
        for (a in node) {
            delete seen; top = 0
            k = split(out[a], first, " ")
            for (j = 1; j <= k; j++) stack[++top] = first[j]
            while (top > 0) {
                b = stack[top--]
                if (b in seen) continue
                seen[b] = 1
                m = split(out[b], next_, " ")
                for (j = 1; j <= m; j++) stack[++top] = next_[j]
            }
            if (a in seen) { onc = onc " " a; circles++ }
        }
        if (circles) { print "circle among:" onc; exit 1 }
        print "no circle"
    }'
