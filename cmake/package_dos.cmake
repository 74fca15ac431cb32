# The DOS zip, DUV220D.ZIP (an 8.3 name, as a DOS board's file area needs):
# the three executables, the first list files, README.TXT (how to wire the
# programs into a DOS host) and FILE_ID.DIZ, the description that BBS file
# areas read from an archive, and LICENSE.TXT, all at the top of the zip
# with 8.3 names.
# It is made with the build, in a fixed order and with fixed entry times
# (SOURCE_DATE_EPOCH, else the commit's time), by package/zip.cmake; the
# test dos_package checks it. The first list files come from a native build
# of the sysop's tool; the texts get CR LF line ends.
include(${CMAKE_SOURCE_DIR}/cmake/first_lists.cmake)
duv_first_lists(${CMAKE_BINARY_DIR}/lists)
set(duv_dos_texts ${CMAKE_BINARY_DIR}/package)
foreach(text README.TXT FILE_ID.DIZ)
    configure_file(${CMAKE_SOURCE_DIR}/package/dos/${text} ${duv_dos_texts}/${text} @ONLY NEWLINE_STYLE CRLF)
endforeach()

# LICENSE.TXT: the programs' licence, then what else the executables hold.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE duv_licence)
file(READ ${CMAKE_SOURCE_DIR}/package/licences/dos.txt duv_linked_licences)
file(CONFIGURE OUTPUT ${duv_dos_texts}/LICENSE.TXT CONTENT "${duv_licence}\n${duv_linked_licences}"
    @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/package/licences/dos.txt)

# What the zip holds is what the build installs; package/zip.cmake, the
# Windows zips' writer, zips it in name order with the commit's time.
string(REPLACE "." "" duv_dos_version ${PROJECT_VERSION})
set(DUV_DOS_ZIP ${CMAKE_BINARY_DIR}/DUV${duv_dos_version}D.ZIP)
set(duv_dos_zip_files
    ${CMAKE_BINARY_DIR}/bin/DUVINER.EXE
    ${CMAKE_BINARY_DIR}/bin/DUVFILE.EXE
    ${CMAKE_BINARY_DIR}/bin/DUVBBS.EXE
    ${CMAKE_BINARY_DIR}/lists/LINES.DAT
    ${CMAKE_BINARY_DIR}/lists/FILES.DAT
    ${duv_dos_texts}/README.TXT
    ${duv_dos_texts}/FILE_ID.DIZ
    ${duv_dos_texts}/LICENSE.TXT)
install(FILES ${duv_dos_zip_files} DESTINATION .)
add_custom_command(OUTPUT ${DUV_DOS_ZIP}
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DZIP=${DUV_DOS_ZIP}
        -DSOURCE_DATE_EPOCH=${DUV_SOURCE_DATE_EPOCH} -P ${CMAKE_SOURCE_DIR}/package/zip.cmake
    DEPENDS ${duv_dos_zip_files} DUVINER DUVFILE DUVBBS first_lists ${CMAKE_SOURCE_DIR}/package/zip.cmake
    COMMENT "Making ${DUV_DOS_ZIP}"
    VERBATIM)
# Made with the build, so that its test finds it; `--target zip` as for Windows.
add_custom_target(zip ALL DEPENDS ${DUV_DOS_ZIP})

enable_testing()
add_test(NAME dos_package COMMAND ${CMAKE_COMMAND} -DZIP=${DUV_DOS_ZIP} -DLISTS=${CMAKE_BINARY_DIR}/lists -DVERSION=${PROJECT_VERSION}
    -P ${CMAKE_SOURCE_DIR}/cmake/check_dos_package.cmake)
