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
