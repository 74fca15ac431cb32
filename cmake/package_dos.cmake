# The DOS zip, DUV220D.ZIP (an 8.3 name, as a DOS board's file area needs):
# the three executables, the first list files, README.TXT (how to wire the
# programs into a DOS host) and FILE_ID.DIZ, the description that BBS file
# areas read from an archive, all at the top of the zip with 8.3 names.
# It is made with the build, in a fixed order and with fixed entry times
# (SOURCE_DATE_EPOCH, else the commit's time), by cmake/dos_zip.cmake; the
# test dos_package checks it. The first list files come from a native build
# of the sysop's tool; the texts get CR LF line ends.
include(${CMAKE_SOURCE_DIR}/cmake/first_lists.cmake)
duv_first_lists(${CMAKE_BINARY_DIR}/lists)
set(duv_dos_texts ${CMAKE_BINARY_DIR}/package)
foreach(text README.TXT FILE_ID.DIZ)
    configure_file(${CMAKE_SOURCE_DIR}/package/dos/${text} ${duv_dos_texts}/${text} @ONLY NEWLINE_STYLE CRLF)
endforeach()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(duv_dos_zip_time $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
        OUTPUT_VARIABLE duv_dos_zip_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

string(REPLACE "." "" duv_dos_version ${PROJECT_VERSION})
set(DUV_DOS_ZIP ${CMAKE_BINARY_DIR}/DUV${duv_dos_version}D.ZIP)
# In the order of the zip.
set(duv_dos_zip_files
    ${CMAKE_BINARY_DIR}/bin/DUVINER.EXE
    ${CMAKE_BINARY_DIR}/bin/DUVFILE.EXE
    ${CMAKE_BINARY_DIR}/bin/DUVBBS.EXE
    ${CMAKE_BINARY_DIR}/lists/LINES.DAT
    ${CMAKE_BINARY_DIR}/lists/FILES.DAT
    ${duv_dos_texts}/README.TXT
    ${duv_dos_texts}/FILE_ID.DIZ)
add_custom_command(OUTPUT ${DUV_DOS_ZIP}
    COMMAND ${CMAKE_COMMAND} -DZIP=${DUV_DOS_ZIP} "-DFILES=${duv_dos_zip_files}"
        -DSOURCE_DATE_EPOCH=${duv_dos_zip_time} -P ${CMAKE_SOURCE_DIR}/cmake/dos_zip.cmake
    DEPENDS ${duv_dos_zip_files} DUVINER DUVFILE DUVBBS first_lists ${CMAKE_SOURCE_DIR}/cmake/dos_zip.cmake
    COMMENT "Making ${DUV_DOS_ZIP}"
    VERBATIM)
add_custom_target(dos_zip ALL DEPENDS ${DUV_DOS_ZIP})

enable_testing()
add_test(NAME dos_package COMMAND ${CMAKE_COMMAND} -DZIP=${DUV_DOS_ZIP} -DLISTS=${CMAKE_BINARY_DIR}/lists
    -P ${CMAKE_SOURCE_DIR}/cmake/check_dos_package.cmake)
