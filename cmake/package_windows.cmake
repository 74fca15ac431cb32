# The Windows zip, one per architecture: the three executables and the
# sysop's duv.exe, the first list files, README.TXT (how to wire the
# programs into a Windows host, and what duv does), FILE_ID.DIZ, the
# description that BBS file areas read from an archive, and LICENSE.TXT, all
# at the top of the zip. `cmake --build DIR --target zip` makes it after the
# build, stripped and with the same bytes every time (package/zip.cmake). The
# first list files come from a native build of the sysop's tool
# (duv/CMakeLists.txt); the texts carry the release's version, with CR LF
# line ends.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(duv_windows_architecture win64)
    set(DUV_WINDOWS_BITS 64)
    set(DUV_OTHER_BITS 32)
else()
    set(duv_windows_architecture win32)
    set(DUV_WINDOWS_BITS 32)
    set(DUV_OTHER_BITS 64)
endif()
set(duv_zip_name duv-${PROJECT_VERSION}-${duv_windows_architecture})
set(DUV_OTHER_ZIP duv-${PROJECT_VERSION}-win${DUV_OTHER_BITS}.zip)

set(duv_texts ${CMAKE_BINARY_DIR}/package)
configure_file(${CMAKE_SOURCE_DIR}/package/README.TXT ${duv_texts}/README.TXT @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/package/FILE_ID.DIZ ${duv_texts}/FILE_ID.DIZ @ONLY NEWLINE_STYLE CRLF)
# LICENSE.TXT: the programs' licence, then the terms and notices of what
# static linking puts into the executables (package/licences/).
file(READ ${CMAKE_SOURCE_DIR}/LICENSE duv_licence)
file(READ ${CMAKE_SOURCE_DIR}/package/licences/windows.txt duv_linked_licences)
file(CONFIGURE OUTPUT ${duv_texts}/LICENSE.TXT CONTENT "${duv_licence}\n${duv_linked_licences}"
    @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/package/licences/windows.txt)
set(duv_package_files
    ${CMAKE_BINARY_DIR}/lists/LINES.DAT
    ${CMAKE_BINARY_DIR}/lists/FILES.DAT
    ${duv_texts}/README.TXT
    ${duv_texts}/FILE_ID.DIZ
    ${duv_texts}/LICENSE.TXT)
install(TARGETS DUVINER DUVFILE DUVBBS duv RUNTIME DESTINATION .)
install(FILES ${duv_package_files} DESTINATION .)

set(duv_zip_command ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DZIP=${CMAKE_BINARY_DIR}/${duv_zip_name}.zip
    -DSOURCE_DATE_EPOCH=${DUV_SOURCE_DATE_EPOCH} -P ${CMAKE_SOURCE_DIR}/package/zip.cmake)
add_custom_target(zip COMMAND ${duv_zip_command} VERBATIM)
add_dependencies(zip DUVINER DUVFILE DUVBBS duv first_lists)

# The check of the zip and of the executables in it: what it holds, the
# description's limits, the machine and the DLLs the executables import.
find_program(DUV_OBJDUMP_PROGRAM NAMES ${DUV_OBJDUMP} objdump)
set(DUV_PACKAGE_CHECK_COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DSOURCE_DATE_EPOCH=${DUV_SOURCE_DATE_EPOCH}
    -DZIP_SCRIPT=${CMAKE_SOURCE_DIR}/package/zip.cmake
    -DVERSION=${PROJECT_VERSION}
    -DZIP=${CMAKE_BINARY_DIR}/${duv_zip_name}.zip
    -DOBJDUMP=${DUV_OBJDUMP_PROGRAM}
    -DARCHITECTURE=${duv_windows_architecture}
    -P ${CMAKE_SOURCE_DIR}/cmake/check_windows_package.cmake)
