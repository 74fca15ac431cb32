# Makes the Windows zip and checks it: exactly the files it must hold (the
# three programs and duv.exe among them), the text files plain ASCII with
# CR LF line ends, FILE_ID.DIZ within 10 lines of 45 columns, the release's
# version in both, the list files as the sysop's tool made them, and each
# executable stripped, built for the zip's machine and importing only DLLs
# that Windows itself has.
#   cmake -DBUILD_DIR=... -DZIP=... -DZIP_SCRIPT=... -DSOURCE_DATE_EPOCH=... -DVERSION=...
#         -DOBJDUMP=... -DARCHITECTURE=win64|win32 -P check_windows_package.cmake
cmake_minimum_required(VERSION 3.20)

set(problems "")
macro(complain text)
    string(APPEND problems "  ${text}\n")
endmacro()

execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${BUILD_DIR} -DZIP=${ZIP}
    -DSOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH} -P ${ZIP_SCRIPT}
    RESULT_VARIABLE made OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT made EQUAL 0 OR NOT EXISTS ${ZIP})
    message(FATAL_ERROR "${ZIP_SCRIPT} made no ${ZIP}:\n${said}")
endif()

set(unpacked ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE unzipped)
if(NOT unzipped EQUAL 0)
    message(FATAL_ERROR "${ZIP} does not unpack")
endif()

file(GLOB_RECURSE held RELATIVE ${unpacked} LIST_DIRECTORIES false ${unpacked}/*)
list(SORT held)
set(expected DUVBBS.exe DUVFILE.exe DUVINER.exe FILES.DAT FILE_ID.DIZ LICENSE.TXT LINES.DAT README.TXT duv.exe)
if(NOT held STREQUAL expected)
    complain("the zip holds [${held}], not [${expected}]")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/check_package_files.cmake)
check_package_files(${BUILD_DIR}/lists)

# What a sysop reads first: which build this is, and what the output of duv
# into a pipe looks like; what is linked in, named with its notice.
if(ARCHITECTURE STREQUAL win64)
    set(bits 64)
else()
    set(bits 32)
endif()
file(READ ${unpacked}/FILE_ID.DIZ description)
foreach(needed "duv.exe" "${bits}-bit")
    string(FIND "${description}" "${needed}" at)
    if(at LESS 0)
        complain("FILE_ID.DIZ does not say \"${needed}\"")
    endif()
endforeach()
file(READ ${unpacked}/README.TXT readme)
string(REPLACE "\r\n" "\n" readme "${readme}")
foreach(needed "This zip holds the ${bits}-bit build" "output into a pipe or a file is UTF-8" "chcp 65001")
    string(FIND "${readme}" "${needed}" at)
    if(at LESS 0)
        complain("README.TXT does not say \"${needed}\"")
    endif()
endforeach()
file(READ ${unpacked}/LICENSE.TXT licence)
foreach(needed "MIT License" "GCC Runtime Library Exception" "(winpthreads)" "2011-2016 mingw-w64 project"
        "Lockless Inc." "Lucent Technologies")
    string(FIND "${licence}" "${needed}" at)
    if(at LESS 0)
        complain("LICENSE.TXT does not name \"${needed}\"")
    endif()
endforeach()

# DLLs that every Windows has: nothing of the compiler's runtime may be needed.
set(system_dlls kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll shell32.dll ws2_32.dll)
if(ARCHITECTURE STREQUAL win64)
    set(format pei-x86-64)
else()
    set(format pei-i386)
endif()
foreach(program DUVINER DUVFILE DUVBBS duv)
    execute_process(COMMAND ${OBJDUMP} -p -f ${unpacked}/${program}.exe
        RESULT_VARIABLE read OUTPUT_VARIABLE headers ERROR_VARIABLE headers)
    if(NOT read EQUAL 0)
        complain("${OBJDUMP} cannot read ${program}.exe")
        continue()
    endif()
    if(NOT headers MATCHES "file format ${format}")
        complain("${program}.exe is not ${format}")
    endif()
    if(NOT headers MATCHES "Subsystem[\t ]+0*3[\t ]")
        complain("${program}.exe is not a console program")
    endif()
    if(headers MATCHES "HAS_SYMS|HAS_DEBUG")
        complain("${program}.exe is not stripped")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    if(NOT imports)
        complain("${program}.exe imports nothing that objdump can see")
    endif()
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "DLL Name: *" "" dll "${import}")
        string(STRIP "${dll}" dll)
        string(TOLOWER "${dll}" dll)
        if(NOT dll IN_LIST system_dlls)
            complain("${program}.exe imports ${dll}, which Windows does not have")
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "The Windows zip ${ZIP}:\n${problems}")
endif()
message(STATUS "${ZIP}: ${held}; the executables are ${format} and import only system DLLs")
