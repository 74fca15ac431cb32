# The Debian source packages whose code static linking puts into the
# package, for its Built-Using field, as Debian's own static packages carry
# it: the C library, the C++ library and GCC's support library that this
# build's compiler links, each traced by dpkg to the package that holds its
# file and that package to its source and version ("glibc (= 2.36-9)").
# Empty, with a note, where dpkg knows none of the files (not Debian).
#
#   duv_built_using(OUT_VARIABLE)
function(duv_built_using out)
    set(sources "")
    foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
            continue()
        endif()
        file(REAL_PATH "${path}" path)
        # "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
        execute_process(COMMAND dpkg-query -S ${path} RESULT_VARIABLE failed
            OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(failed OR NOT owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
            continue()
        endif()
        execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})"
            ${CMAKE_MATCH_1}${CMAKE_MATCH_2}
            RESULT_VARIABLE failed OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT failed AND source)
            list(APPEND sources "${source}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES sources)
    list(SORT sources)
    list(JOIN sources ", " value)
    if(value)
        message(STATUS "Built-Using: ${value}")
    else()
        message(STATUS "Built-Using: dpkg knows none of the static libraries; the package names none")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
