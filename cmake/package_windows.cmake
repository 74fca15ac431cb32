# The Windows zip, one per architecture: the three executables and the
# sysop's duv.exe, the first list files, README.TXT (how to wire the
# programs into a Windows host, and what duv does) and FILE_ID.DIZ, the
# description that BBS file areas read from an archive, all at the top of
# the zip. `cpack` in the build directory makes it. The first list files
# come from a native build of the sysop's tool (duv/CMakeLists.txt).
set(duv_package_files
    ${CMAKE_BINARY_DIR}/lists/LINES.DAT
    ${CMAKE_BINARY_DIR}/lists/FILES.DAT
    ${CMAKE_SOURCE_DIR}/package/README.TXT
    ${CMAKE_SOURCE_DIR}/package/FILE_ID.DIZ)
install(TARGETS DUVINER DUVFILE DUVBBS duv RUNTIME DESTINATION .)
install(FILES ${duv_package_files} DESTINATION .)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(duv_windows_architecture win64)
else()
    set(duv_windows_architecture win32)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME duv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(duv_zip_name duv-${PROJECT_VERSION}-${duv_windows_architecture})
set(CPACK_PACKAGE_FILE_NAME ${duv_zip_name})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

# The check of the zip and of the executables in it: what it holds, the
# description's limits, the machine and the DLLs the executables import.
find_program(DUV_OBJDUMP_PROGRAM NAMES ${DUV_OBJDUMP} objdump)
set(DUV_PACKAGE_CHECK_COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DZIP=${CMAKE_BINARY_DIR}/${duv_zip_name}.zip
    -DOBJDUMP=${DUV_OBJDUMP_PROGRAM}
    -DARCHITECTURE=${duv_windows_architecture}
    -P ${CMAKE_SOURCE_DIR}/cmake/check_windows_package.cmake)
