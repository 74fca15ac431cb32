# Debian's hardening flags, as dpkg-buildflags gives them with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all: fortified string and memory
# calls, the strong stack protector, format-string checks, a read-only
# relocation table bound at start (relro, bindnow); PIE is GCC's default
# on Debian. duv gets them all, and so do the programs: side by side, a
# run of DUVINER takes the same time with them as without (bench/harden.sh).
# Linux builds only: Windows has no relro and MinGW's fortified calls need
# a library of their own; the DOS build has its own C library.
option(DUV_HARDENING "Build with Debian's hardening flags (Linux)" ON)
if(DUV_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT DUV_FUZZ)
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    # Fortified calls need the optimiser (glibc warns without it), and
    # AddressSanitizer checks those calls itself.
    if(NOT DUV_SANITIZE)
        add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
