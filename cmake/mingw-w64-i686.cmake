# Cross build for 32-bit Windows with Debian's mingw-w64 compilers, the
# -posix ones, whose C++ library has std::thread and friends. The programs
# are linked statically and import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The objdump that reads this target's executables (the import check).
set(DUV_OBJDUMP i686-w64-mingw32-objdump)

# 64-bit Wine alone cannot start a 32-bit program: the tests are not run
# here, only the executables' machine and imports are checked.
