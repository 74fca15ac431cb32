# What the two Windows toolchain files share: Debian's mingw-w64 compilers
# for DUV_MINGW_ARCH, the -posix ones, whose C++ library has std::thread and
# friends. The programs are linked statically and import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DUV_MINGW_ARCH})

set(CMAKE_C_COMPILER ${DUV_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUV_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${DUV_MINGW_ARCH}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DUV_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The objdump that reads this target's executables (the zip's check).
set(DUV_OBJDUMP ${DUV_MINGW_ARCH}-w64-mingw32-objdump)
