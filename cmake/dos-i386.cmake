# The DOS build: DUVINER.EXE, DUVFILE.EXE and DUVBBS.EXE for DOS 3.30 or
# later on a 386 or later, MZ executables in the small model that need no
# DPMI host, built with Debian's clang and lld alone:
#   cmake -S . -B build-dos --toolchain cmake/dos-i386.cmake
#
# clang's 16-bit mode writes 32-bit code that runs in real mode; everything
# is compiled for size, without exceptions, RTTI or unwind tables, and
# linked by lld with the linker script of runtime/dos/ (which also writes
# the MZ header), then cut to the .EXE by objcopy. The standard library is
# used through its headers alone (libstdc++'s 32-bit ones, with glibc's);
# the small C library is the DOS side's own. No emulator is set: the tests
# stay Linux programs, which start these under DOSBox.
set(CMAKE_SYSTEM_NAME DOS)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
# The objects are LLVM bitcode (LTO): only LLVM's archiver indexes them.
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib llvm-ranlib-14 REQUIRED)
find_program(CMAKE_OBJCOPY NAMES objcopy llvm-objcopy REQUIRED)
# Nothing can be linked before the start code exists.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# glibc's 32-bit headers look for asm/, which only the 64-bit ones bring.
set(duv_dos_headers ${CMAKE_BINARY_DIR}/dos-headers)
if(NOT EXISTS ${duv_dos_headers}/asm)
    file(MAKE_DIRECTORY ${duv_dos_headers})
    file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${duv_dos_headers}/asm SYMBOLIC)
endif()

# The flags are one command-line string: the paths in them are quoted, for
# a source or build folder whose name has a space.
# The default CPU of clang's 16-bit target is a 686, which a 386 lacks;
# PIE is Debian's default. A stack frame over 1 KB is a fault here: the
# stack is a few KB.
set(duv_dos_flags "-m16 -march=i386 -fno-pic -fno-pie -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector -fno-threadsafe-statics \
-ffunction-sections -fdata-sections -nostdlib -Oz -flto -mregparm=3 -Wframe-larger-than=1024 \
-idirafter \"${duv_dos_headers}\"")
set(CMAKE_CXX_FLAGS_INIT "${duv_dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
# -Oz for every build type: the configurations' own optimisation would replace it.
foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_CXX_FLAGS_${config} "-DNDEBUG" CACHE STRING "")
endforeach()

set(duv_dos_side ${CMAKE_CURRENT_LIST_DIR}/../runtime/dos)
# Code and data both begin at offset 0 of their own segment, so their
# addresses overlap, which lld must be told is meant.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -nostdlib -static -Wl,--gc-sections \
-Wl,--no-check-sections \"-Wl,-T,${duv_dos_side}/dos.ld\"")
