# Makes a zip of what a build installs, with the same bytes from every build
# of one commit: the files are installed into a staging folder with their
# executables stripped, and zipped in the order of their names, each with
# the time SOURCE_DATE_EPOCH. Info-ZIP's zip -X writes no builder's user or
# group id and no extra time fields (libarchive's zip writer, behind
# `cmake -E tar`, always records the user and group of each file).
#
#   cmake -DBUILD_DIR=... -DZIP=OUT.zip [-DSOURCE_DATE_EPOCH=SECONDS] -P package/zip.cmake
cmake_minimum_required(VERSION 3.20)

find_program(ZIP_PROGRAM zip)
if(NOT ZIP_PROGRAM)
    message(FATAL_ERROR "No zip program to make ${ZIP}: apt-get install zip")
endif()

get_filename_component(ZIP ${ZIP} ABSOLUTE)
set(stage ${ZIP}.files)
file(REMOVE_RECURSE ${stage})
file(REMOVE ${ZIP})
# MinGW's strip writes a new time stamp into each executable, this one if set.
if(SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE files RELATIVE ${stage} LIST_DIRECTORIES false ${stage}/*)
list(SORT files)
string(REPLACE ";" "\n" names "${files}")
file(WRITE ${stage}.list "${names}\n")

# A zip holds local times of day: UTC makes them the same everywhere.
set(ENV{TZ} UTC)
if(SOURCE_DATE_EPOCH)
    execute_process(COMMAND touch -d @${SOURCE_DATE_EPOCH} ${files}
        WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${ZIP_PROGRAM} -X -D -9 -q ${ZIP} -@
    INPUT_FILE ${stage}.list WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage} ${stage}.list)
message(STATUS "${ZIP}: ${files}")
