# Run by CPack once it has installed the files into its staging folder, the
# executables stripped, and before it makes the Debian package of them: what
# Debian asks of a package beyond the installed files. The manual pages are
# compressed with gzip -9n (no name, no time stamp); the copyright file is
# made from LICENSE, the changelog of a native package from NEWS, whose
# first release must be the package's; the lintian overrides that the build
# chose go in; and every directory becomes rwxr-xr-x, whatever the
# builder's umask made it.

# CPack writes the package's time stamps from this, after this script.
if(CPACK_DUV_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_DUV_SOURCE_DATE_EPOCH})
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
set(maintainer ${CPACK_DEBIAN_PACKAGE_MAINTAINER})
set(read_only OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(directory OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(gzip_in_place file)
    execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB pages ${root}/share/man/man1/*.1)
foreach(page IN LISTS pages)
    gzip_in_place(${page})
endforeach()

# The changelog: each NEWS heading "2.2.0 (2026-12-25)", underlined with =,
# starts an entry, and its "- " items become the entry's "* " items.
file(READ ${CPACK_DUV_SOURCE_DIR}/NEWS news)
set(heading_form "([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)\n=+\n")
string(REGEX MATCHALL "${heading_form}" headings "${news}")
if(NOT headings MATCHES "^${CPACK_PACKAGE_VERSION} ")
    message(FATAL_ERROR "NEWS must begin with this release: a heading "
        "\"${CPACK_PACKAGE_VERSION} (YYYY-MM-DD)\" underlined with =")
endif()
set(changelog "")
foreach(heading IN LISTS headings)
    string(REGEX MATCH "${heading_form}" _ "${heading}")
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_2} OUTPUT_VARIABLE date
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    # The items: from after this heading to the next one.
    string(FIND "${news}" "${heading}" start)
    string(LENGTH "${heading}" length)
    math(EXPR start "${start} + ${length}")
    string(SUBSTRING "${news}" ${start} -1 items)
    string(REGEX REPLACE "\n${heading_form}.*" "" items "${items}")
    string(STRIP "${items}" items)
    string(REGEX REPLACE "\n- " "\n* " items "\n${items}")
    string(REGEX REPLACE "\n([^\n])" "\n  \\1" items "${items}")
    string(APPEND changelog "\n${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n${items}\n\n"
        " -- ${maintainer}  ${date}\n")
endforeach()
string(SUBSTRING "${changelog}" 1 -1 changelog)
file(WRITE ${doc}/changelog "${changelog}")
gzip_in_place(${doc}/changelog)

# The copyright file in Debian's machine-readable form: LICENSE's copyright
# line, and the terms after it (MIT is "Expat" to Debian).
file(READ ${CPACK_DUV_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])" _ "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" terms "\n${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " terms "${terms}")
# A statically linked executable holds parts of the C library and of GCC's
# C++ and support libraries: the header's comment says which executables,
# and a licence paragraph for each names its copyright and terms (the full
# texts are in /usr/share/common-licenses; Built-Using names the sources).
set(linked "")
if(CPACK_DUV_STATIC_PROGRAMS)
    list(JOIN CPACK_DUV_STATIC_PROGRAMS ", " static)
    string(REGEX REPLACE ", ([^,]*)$" " and \\1" static "${static}")
    set(linked
        "Comment: These executables are linked statically: ${static}.\n"
        " They also hold parts of the GNU C Library, under the LGPL-2.1+, and of the GNU\n"
        " C++ library (libstdc++) and the GCC support library (libgcc), under the GPL-3+\n"
        " with the GCC Runtime Library Exception 3.1, as the paragraphs below say. Their\n"
        " sources are the Debian source packages that the Built-Using field names. The\n"
        " LGPL's terms for a program linked with the library are met by this package's\n"
        " own source, from which the programs can be linked again with another build of\n"
        " the library.\n")
    string(APPEND terms "\n\n"
        "License: LGPL-2.1+\n"
        " The GNU C Library: Copyright 1991-2022 Free Software Foundation, Inc. Its other\n"
        " notices are in /usr/share/doc/libc6/copyright.\n"
        " .\n"
        " This library is free software; you can redistribute it and/or modify it under\n"
        " the terms of the GNU Lesser General Public License as published by the Free\n"
        " Software Foundation; either version 2.1 of the License, or (at your option) any\n"
        " later version.\n"
        " .\n"
        " On Debian systems, the complete text of the GNU Lesser General Public License\n"
        " version 2.1 is in /usr/share/common-licenses/LGPL-2.1.\n"
        "\n"
        "License: GPL-3+ with GCC-exception-3.1\n"
        " The GNU C++ library and the GCC support library: Copyright 1986-2022 Free\n"
        " Software Foundation, Inc.\n"
        " .\n"
        " GCC is free software; you can redistribute it and/or modify it under the terms\n"
        " of the GNU General Public License as published by the Free Software\n"
        " Foundation; either version 3, or (at your option) any later version.\n"
        " .\n"
        " Under Section 7 of GPL version 3, you are granted additional permissions\n"
        " described in the GCC Runtime Library Exception, version 3.1, as published by\n"
        " the Free Software Foundation.\n"
        " .\n"
        " On Debian systems, the complete text of the GNU General Public License version\n"
        " 3 is in /usr/share/common-licenses/GPL-3, and the exception's text at\n"
        " https://www.gnu.org/licenses/gcc-exception-3.1.html.")
endif()
file(WRITE ${doc}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${CPACK_PACKAGE_NAME}\n"
    "Upstream-Contact: ${maintainer}\n"
    ${linked}
    "\n"
    "Files: *\n"
    "Copyright: ${holder}\n"
    "License: Expat${terms}\n")

set(written ${doc}/changelog.gz ${doc}/copyright)
if(CPACK_DUV_LINTIAN_OVERRIDES)
    set(overrides "")
    foreach(file IN LISTS CPACK_DUV_LINTIAN_OVERRIDES)
        file(READ ${file} part)
        string(APPEND overrides "${part}")
    endforeach()
    file(WRITE ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME} "${overrides}")
    list(APPEND written ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})
endif()
file(CHMOD ${written} PERMISSIONS ${read_only})

file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
        file(CHMOD ${entry} PERMISSIONS ${directory})
    endif()
endforeach()
