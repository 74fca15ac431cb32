# Cross build for 32-bit ARM with soft floating point (Debian armel, ARMv5TE
# and later), for the ARMv6 boards: the Pi 1, Zero and Zero W. Debian's cross
# compiler arm-linux-gnueabi-g++.
set(DUV_CROSS_TRIPLE arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DUV_CROSS_QEMU qemu-arm)
set(DUV_DEBIAN_ARCHITECTURE armel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
