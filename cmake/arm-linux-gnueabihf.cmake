# Cross build for 32-bit ARM with hardware floating point (Debian armhf, ARMv7
# and later): the Pi 2 to 5 and the Zero 2 on a 32-bit system, with Debian's
# cross compiler arm-linux-gnueabihf-g++.
set(DUV_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(DUV_CROSS_QEMU qemu-arm)
set(DUV_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
