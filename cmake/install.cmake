# What `cmake --install` puts under a prefix, and the Debian package that
# CPack makes of it: the three programs, the sysop's command, a manual
# page for each, and the sysop's command's picture helper, duv-picture, in
# LIBEXECDIR/duv (/usr/libexec/duv in the package) where the build has it. The package adds what Debian asks of one: stripped
# executables, and (package/debian.cmake) compressed pages, the copyright
# file made from LICENSE, the changelog made from NEWS and the package's
# lintian overrides.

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
if(TARGET duv-picture)
    install(TARGETS duv-picture RUNTIME DESTINATION ${DUV_PICTURE_DESTINATION})
endif()

# The lintian overrides for what this build links statically: the programs
# and the sysop's command (duv/CMakeLists.txt).
set(duv_overrides "")
if(DUV_STATIC)
    list(APPEND duv_overrides ${CMAKE_SOURCE_DIR}/package/lintian-overrides
        ${CMAKE_SOURCE_DIR}/package/lintian-overrides-duv)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The DUV developers")
set(CPACK_PACKAGE_CONTACT "The DUV developers <duv@localhost.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The DUV developers <duv@localhost.invalid>")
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
    # duv-picture links libansilove and the C and C++ libraries
    # dynamically; the programs and duv may be static.
    find_program(DUV_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(DUV_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
    endif()
endif()
# What static linking puts in: Built-Using, and (package/debian.cmake) the
# copyright file's parts for the C and C++ libraries. CPack has no variable
# for Built-Using: the field goes onto the line of Source, the package's
# own source name, which CPack writes as it is given.
if(DUV_STATIC)
    include(${CMAKE_SOURCE_DIR}/cmake/built_using.cmake)
    duv_built_using(duv_built_using)
    if(duv_built_using)
        set(CPACK_DEBIAN_PACKAGE_SOURCE "duv\nBuilt-Using: ${duv_built_using}")
    endif()
    set(CPACK_DUV_STATIC_PROGRAMS DUVINER DUVFILE DUVBBS duv)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/package/debian.cmake)
set(CPACK_DUV_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_DUV_LINTIAN_OVERRIDES ${duv_overrides})
set(CPACK_DUV_SOURCE_DATE_EPOCH ${DUV_SOURCE_DATE_EPOCH})
include(CPack)
