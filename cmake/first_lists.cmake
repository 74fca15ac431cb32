# The first LINES.DAT and FILES.DAT, made by the sysop's tool from the
# programs' own constants, for any build that ships or checks them.
#
#   duv_first_lists(DIRECTORY)  defines the target first_lists, which makes
#                               DIRECTORY/LINES.DAT and DIRECTORY/FILES.DAT
#
# A native build runs the tool it has just built. A cross build cannot run
# its own, so it builds that one tool natively from this source tree in
# native-tools/ of the build directory and runs that.

include_guard(GLOBAL)

# The tool's target, then its arguments before the directory.
set(duv_first_lists_command duv init --force)

function(duv_first_lists directory)
    list(POP_FRONT duv_first_lists_command tool)
    set(arguments ${duv_first_lists_command})
    if(CMAKE_CROSSCOMPILING)
        include(ExternalProject)
        set(native ${CMAKE_BINARY_DIR}/native-tools)
        ExternalProject_Add(native_${tool}
            SOURCE_DIR ${CMAKE_SOURCE_DIR}
            BINARY_DIR ${native}
            CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DDUV_TESTS=OFF -DDUV_FUZZ=OFF -DDUV_SANITIZE=OFF
            BUILD_COMMAND ${CMAKE_COMMAND} --build ${native} --target ${tool}
            BUILD_BYPRODUCTS ${native}/bin/${tool}
            INSTALL_COMMAND ""
            BUILD_ALWAYS ON
            EXCLUDE_FROM_ALL ON)
        set(command ${native}/bin/${tool})
        set(depends native_${tool})
    else()
        set(command ${tool})
        set(depends ${tool})
    endif()
    add_custom_command(
        OUTPUT ${directory}/LINES.DAT ${directory}/FILES.DAT
        COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
        COMMAND ${command} ${arguments} ${directory}
        DEPENDS ${depends}
        COMMENT "Making the first LINES.DAT and FILES.DAT in ${directory}"
        VERBATIM)
    add_custom_target(first_lists ALL DEPENDS ${directory}/LINES.DAT ${directory}/FILES.DAT)
endfunction()
