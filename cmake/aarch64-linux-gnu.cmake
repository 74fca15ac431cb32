# Cross build for 64-bit ARM (Debian arm64): the Pi 3, 4 and 5 and the Zero 2 W
# on a 64-bit system, with Debian's cross compiler aarch64-linux-gnu-g++.
set(DUV_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DUV_CROSS_QEMU qemu-aarch64)
set(DUV_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
