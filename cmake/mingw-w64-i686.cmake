# Cross build for 32-bit Windows with Debian's i686-w64-mingw32-g++-posix.
set(DUV_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# 64-bit Wine alone cannot start a 32-bit program: the tests are not run
# here, only the zip and the executables' machine and imports are checked.
