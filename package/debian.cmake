# Run by CPack once it has installed the files into its staging folder and
# before it makes the Debian package of them: what Debian asks of a package
# beyond the installed files. The executables are already stripped
# (CPACK_STRIP_FILES). Here the manual pages are compressed with gzip -9n (no
# name, no time stamp), the copyright file, the changelog and the lintian
# overrides that the configure step made go into their places, and every
# directory becomes rwxr-xr-x, whatever the builder's umask made it.

# CPack writes the package's time stamps from this, after this script.
if(CPACK_DUV_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_DUV_SOURCE_DATE_EPOCH})
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
set(read_only OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(directory OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(gzip_in_place file)
    execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB pages ${root}/share/man/man1/*.1)
foreach(page IN LISTS pages)
    gzip_in_place(${page})
endforeach()

file(MAKE_DIRECTORY ${doc})
file(COPY ${CPACK_DUV_DEBIAN_DIR}/copyright ${CPACK_DUV_DEBIAN_DIR}/changelog
    DESTINATION ${doc} FILE_PERMISSIONS ${read_only})
gzip_in_place(${doc}/changelog)

if(EXISTS ${CPACK_DUV_DEBIAN_DIR}/lintian-overrides)
    set(overrides ${root}/share/lintian/overrides)
    file(MAKE_DIRECTORY ${overrides})
    file(COPY_FILE ${CPACK_DUV_DEBIAN_DIR}/lintian-overrides ${overrides}/${CPACK_PACKAGE_NAME})
    file(CHMOD ${overrides}/${CPACK_PACKAGE_NAME} PERMISSIONS ${read_only})
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry})
        file(CHMOD ${entry} PERMISSIONS ${directory})
    endif()
endforeach()
