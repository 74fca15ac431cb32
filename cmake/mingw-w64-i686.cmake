# Cross build for 32-bit Windows with Debian's i686-w64-mingw32-g++-posix.
set(DUV_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The tests run under 32-bit Wine, in a 32-bit prefix inside the build
# directory, where Debian's wine32 is installed (it is of the i386
# architecture: dpkg --add-architecture i386 first). 64-bit Wine alone
# cannot start a 32-bit program: without wine32 no test suite is built, and
# only the zip and the executables' machine and imports are checked.
if(EXISTS /usr/lib/wine/wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run --win32 ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
