# Cross build for 32-bit ARM with hardware floating point (Debian armhf, ARMv7
# and later): the Pi 2 to 5 and the Zero 2 on a 32-bit system, with Debian's
# cross compiler arm-linux-gnueabihf-g++.
# The tests run under qemu-user, which finds the target's C library under
# /usr/arm-linux-gnueabihf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt_misc is assumed: every target executable is started through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)

# The Debian package's architecture.
set(DUV_DEBIAN_ARCHITECTURE armhf)
