# Run by cpack on each package it made. A .deb is an ar archive whose
# member headers carry the modes of the files cpack wrote for them
# (debian-binary, control.tar.gz, data.tar.xz), that is 0666 less the umask:
# each is set to 100644, as dpkg-deb writes it, so that the package's bytes
# do not depend on the umask. The header of a member is 60 bytes: name (16),
# time (12), owner (6), group (6), mode (8, octal, blank-padded), size (10),
# "`\n"; the archive starts with "!<arch>\n" and its members are padded to
# an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" length)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package}: not an ar archive")
  endif()
  set(mode_file "${package}.mode")
  file(WRITE "${mode_file}" "100644  ")
  set(offset 8)
  while(offset LESS length)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(LENGTH "${header}" header_length)
    if(NOT header_length EQUAL 60 OR NOT header MATCHES "`\n$")
      message(FATAL_ERROR "${package}: no member header at byte ${offset}")
    endif()
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT mode STREQUAL "100644  ")
      math(EXPR at "${offset} + 40")
      execute_process(COMMAND dd "of=${package}" bs=1 seek=${at} conv=notrunc status=none
                      INPUT_FILE "${mode_file}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${package}: the mode of the member at byte ${offset}: dd: ${status}")
      endif()
    endif()
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
  file(REMOVE "${mode_file}")
endforeach()
