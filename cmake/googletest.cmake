# GoogleTest for the tests: the system's package in a native build, and in
# a cross build the library built from Debian's source package (googletest,
# in /usr/src/googletest) with the cross compiler, since no installed
# library fits the target. Either way the tests link GTest::gtest and
# GTest::gtest_main. Nothing is downloaded.

if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest REQUIRED)
    return()
endif()

set(DUV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest's source tree, built for cross builds")
if(NOT EXISTS ${DUV_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "A cross build needs GoogleTest's source in ${DUV_GOOGLETEST_SOURCE} "
        "(Debian's package googletest)")
endif()

# Only the test library: no mocking library, nothing installed, and no
# warnings of ours on code that is not ours.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${DUV_GOOGLETEST_SOURCE}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main)
    target_compile_options(${library} PRIVATE -w)
    if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
    endif()
endforeach()
