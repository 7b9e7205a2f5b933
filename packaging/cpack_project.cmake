# Read by cpack for each package it makes. The package's time stamps (of
# the archive members and of every file in them) are SOURCE_DATE_EPOCH:
# the one cpack is given, else the date of the packaging changelog.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_DIRVEX_CHANGELOG_EPOCH}")
endif()
