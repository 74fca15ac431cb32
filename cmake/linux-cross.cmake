# What every Linux cross build shares, included by its toolchain file after
# it has set DUV_CROSS_TRIPLE (Debian's name for the compiler and the
# target's library directory /usr/TRIPLE), CMAKE_SYSTEM_PROCESSOR,
# DUV_CROSS_QEMU (the qemu-user program for the processor) and
# DUV_DEBIAN_ARCHITECTURE (the package's architecture).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${DUV_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${DUV_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${DUV_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No binfmt_misc is assumed: every target executable is started through
# qemu-user, which finds the target's C library under /usr/TRIPLE.
set(CMAKE_CROSSCOMPILING_EMULATOR ${DUV_CROSS_QEMU} -L /usr/${DUV_CROSS_TRIPLE})
