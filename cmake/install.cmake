# What `cmake --install` puts under a prefix, and the Debian package that
# CPack makes of it: the three programs, the sysop's command, a manual
# page for each. The package adds what Debian asks of one (package/debian.cmake):
# stripped executables, compressed pages, the copyright file made from
# LICENSE, the changelog made from NEWS and the package's lintian overrides.

include(GNUInstallDirs)

# The manual pages carry the release's version and the commit's date.
string(TIMESTAMP DUV_MANUAL_DATE "%Y-%m-%d" UTC)
set(duv_installed_programs DUVINER DUVFILE DUVBBS duv)
foreach(program IN LISTS duv_installed_programs)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        configure_file(${CMAKE_SOURCE_DIR}/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
        install(FILES ${CMAKE_BINARY_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()

set(duv_maintainer "The DUV developers <duv@localhost.invalid>")
set(duv_debian ${CMAKE_BINARY_DIR}/debian)

# The changelog of a native package, made from NEWS, whose first release
# must be this one: each heading "2.2.0 (2026-12-25)" starts an entry, its
# "- " items become the entry's "* " items.
file(READ ${CMAKE_SOURCE_DIR}/NEWS duv_news)
set(duv_heading "([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)\n=+\n")
string(REGEX MATCHALL "${duv_heading}" duv_headings "${duv_news}")
if(NOT duv_headings MATCHES "^${PROJECT_VERSION} ")
    message(FATAL_ERROR "NEWS must begin with this release, a heading \"${PROJECT_VERSION} (YYYY-MM-DD)\" "
        "underlined with =")
endif()
set(duv_changelog "")
foreach(heading IN LISTS duv_headings)
    string(REGEX MATCH "${duv_heading}" _ "${heading}")
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d ${CMAKE_MATCH_2} OUTPUT_VARIABLE date
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    # The items: from after this heading to the next one.
    string(FIND "${duv_news}" "${heading}" start)
    string(LENGTH "${heading}" length)
    math(EXPR start "${start} + ${length}")
    string(SUBSTRING "${duv_news}" ${start} -1 items)
    string(REGEX REPLACE "\n${duv_heading}.*" "" items "${items}")
    string(STRIP "${items}" items)
    string(REGEX REPLACE "\n- " "\n* " items "\n${items}")
    string(REGEX REPLACE "\n([^\n])" "\n  \\1" items "${items}")
    string(APPEND duv_changelog "duv (${version}) unstable; urgency=medium\n${items}\n\n"
        " -- ${duv_maintainer}  ${date}\n\n")
endforeach()
string(REGEX REPLACE "\n\n$" "\n" duv_changelog "${duv_changelog}")
file(WRITE ${duv_debian}/changelog "${duv_changelog}")

# The copyright file in Debian's machine-readable form, made from LICENSE:
# its copyright line, and the terms after it (MIT is "Expat" to Debian).
file(READ ${CMAKE_SOURCE_DIR}/LICENSE duv_licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])" _ "${duv_licence}")
set(duv_copyright_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" duv_terms "\n${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " duv_terms "${duv_terms}")
file(WRITE ${duv_debian}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: duv\n"
    "Upstream-Contact: ${duv_maintainer}\n\n"
    "Files: *\n"
    "Copyright: ${duv_copyright_holder}\n"
    "License: Expat${duv_terms}\n")

# The overrides for the executables that this build links statically.
file(REMOVE ${duv_debian}/lintian-overrides)
if(DUV_STATIC)
    file(READ ${CMAKE_SOURCE_DIR}/package/lintian-overrides duv_overrides)
    if(CMAKE_CROSSCOMPILING)
        file(READ ${CMAKE_SOURCE_DIR}/package/lintian-overrides-duv duv_tool_overrides)
        string(APPEND duv_overrides "${duv_tool_overrides}")
    endif()
    file(WRITE ${duv_debian}/lintian-overrides "${duv_overrides}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The DUV developers")
set(CPACK_PACKAGE_CONTACT "${duv_maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${duv_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "one-liner wall, file-request list and BBS list for a dial-up BBS host")
set(CPACK_PACKAGE_DESCRIPTION
    "Three add-on programs that a dial-up bulletin-board host runs in its MISC\n"
    "directory after a caller has filled in a questionnaire: DUVINER keeps the\n"
    "one-liner wall LINES.DAT, DUVFILE the file-request list FILES.DAT and DUVBBS\n"
    "the list of other boards DUVBBS.ASC, all code page 437 display files.\n"
    "duv, the sysop's command, makes the first list files, lists, removes,\n"
    "edits, exports and imports entries, resets answer files, checks a board's\n"
    "files and shows display files as callers see them.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The toolchain names the package's architecture; everything in the
    # package is linked statically, so it depends on nothing, and the host's
    # dpkg-shlibdeps could not read the target's libraries anyway.
    if(NOT DUV_DEBIAN_ARCHITECTURE)
        message(FATAL_ERROR "The toolchain file must set DUV_DEBIAN_ARCHITECTURE for the package")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DUV_DEBIAN_ARCHITECTURE})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
    # The tools link the C and C++ libraries dynamically; the programs may be static.
    find_program(DUV_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(DUV_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
    endif()
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/package/debian.cmake)
set(CPACK_DUV_DEBIAN_DIR ${duv_debian})
set(CPACK_DUV_SOURCE_DATE_EPOCH ${DUV_SOURCE_DATE_EPOCH})
include(CPack)
