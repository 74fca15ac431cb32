# Makes the DOS zip: FILES, in their order, at the top of ZIP, each entry
# with the time SOURCE_DATE_EPOCH (in UTC, since a zip holds local times).
#   cmake -DZIP=OUT.ZIP -DFILES=a;b;... [-DSOURCE_DATE_EPOCH=SECONDS] -P dos_zip.cmake
cmake_minimum_required(VERSION 3.20)

set(stage ${ZIP}.files)
file(REMOVE_RECURSE ${stage})
file(REMOVE ${ZIP})
file(MAKE_DIRECTORY ${stage})
set(names "")
foreach(path IN LISTS FILES)
    get_filename_component(name ${path} NAME)
    file(COPY ${path} DESTINATION ${stage})
    string(APPEND names "${name}\n")
endforeach()
file(WRITE ${stage}.list "${names}")

set(ENV{TZ} UTC)
set(time "")
if(SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
    string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC)
    set(time "--mtime=${date}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${time} --files-from=${stage}.list
    WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage} ${stage}.list)
