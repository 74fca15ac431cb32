# Cross build for 32-bit ARM with soft floating point (Debian armel, ARMv5TE
# and later), for the ARMv6 boards: the Pi 1, Zero and Zero W. Debian's cross
# compiler arm-linux-gnueabi-g++.
# The tests run under qemu-user, which finds the target's C library under
# /usr/arm-linux-gnueabi.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt_misc is assumed: every target executable is started through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabi)

# The Debian package's architecture.
set(DUV_DEBIAN_ARCHITECTURE armel)
