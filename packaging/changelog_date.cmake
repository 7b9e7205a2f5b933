# dirvex_changelog_epoch(CHANGELOG VAR) sets VAR to the date of the newest
# entry of a Debian changelog (its first trailer line,
# " -- NAME <ADDRESS>  Tue, 22 Dec 2026 08:00:00 +0000"), in seconds since
# 1970-01-01 00:00:00 UTC: the SOURCE_DATE_EPOCH that dpkg-parsechangelog
# gives for it. A changelog without such a line stops the configure.
function(dirvex_changelog_epoch changelog var)
  file(STRINGS "${changelog}" trailer REGEX "^ -- " LIMIT_COUNT 1)
  set(date_re "([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  string(APPEND date_re "([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ${date_re}")
    message(FATAL_ERROR "${changelog}: no date in the trailer line: ${trailer}")
  endif()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no month ${CMAKE_MATCH_2} in the trailer line")
  endif()
  # Days from the civil date (the proleptic Gregorian calendar), with the
  # year starting in March so that the leap day comes last.
  math(EXPR month "${month} + 1")
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted "${month} + 9")
  else()
    math(EXPR shifted "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  math(EXPR doy "(153 * ${shifted} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  math(EXPR epoch "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - ${offset}")
  set(${var} ${epoch} PARENT_SCOPE)
endfunction()
