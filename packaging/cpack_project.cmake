# Read by cpack for each package it makes. The package's time stamps (of
# the archive members and of every file in them) are SOURCE_DATE_EPOCH:
# the one cpack is given, else the date of the packaging changelog.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_DIRVEX_CHANGELOG_EPOCH}")
endif()
# The Depends field is what dpkg-shlibdeps finds in the program; without
# the tool CPack would make a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DIRVEX_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DIRVEX_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is not installed (Debian: apt-get install dpkg-dev): "
                        "without it the package would depend on nothing")
  endif()
endif()
