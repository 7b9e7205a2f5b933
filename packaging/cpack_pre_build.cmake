# Run by cpack on the staged files of the Debian package, before they are
# packed: what Debian Policy asks beyond a plain install. The manual page,
# the README and the changelog are compressed with gzip -9n (no name, no
# time stamp, so the package is the same from one build to the next); the
# program loses the .comment section, which only names the compiler.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${root}/usr")
  message(FATAL_ERROR "no staged usr/ in ${root}")
endif()

foreach(file usr/share/man/man1/dirvex.1 usr/share/doc/dirvex/README.md
             usr/share/doc/dirvex/changelog)
  execute_process(COMMAND "${CPACK_DIRVEX_GZIP}" -9n -f "${root}/${file}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${file}: ${status}")
  endif()
endforeach()

execute_process(COMMAND "${CPACK_DIRVEX_OBJCOPY}" --remove-section .comment
                        "${root}/usr/bin/dirvex"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy --remove-section .comment usr/bin/dirvex: ${status}")
endif()

# Modes as Debian Policy asks, whatever the umask cpack ran under: folders
# 0755, the program 0755, every other file 0644 (the .deb records them as
# they stand here).
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                WORLD_EXECUTE)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${root}/*")
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  elseif(IS_DIRECTORY "${path}" OR path STREQUAL "${root}/usr/bin/dirvex")
    file(CHMOD "${path}" PERMISSIONS ${folder_mode})
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
file(CHMOD "${root}" PERMISSIONS ${folder_mode})
