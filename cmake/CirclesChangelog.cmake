# CHANGELOG.md as the Debian package's changelog, the format of
# debian/changelog for a native package:
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=circles
#         "-DMAINTAINER=Name <address>" -P CirclesChangelog.cmake
#
# Each release of CHANGELOG.md is a heading "## X.Y.Z (YYYY-MM-DD)" and a
# list of items, "- " and text, continued on lines indented by two spaces.
# Each becomes an entry "PACKAGE (X.Y.Z) unstable; urgency=medium", its items
# "  * ", continued with four spaces, and the trailer with the maintainer and
# the release's date. Anything else inside a release, or a line that would
# be longer than 80 characters in the changelog, stops the build with the
# line's number: the markdown is fixed, not the output.
foreach(_var CHANGELOG OUTPUT PACKAGE MAINTAINER)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "CirclesChangelog.cmake: -D${_var}=... is missing")
  endif()
endforeach()

# The day of the week of a date (0 Sunday): Sakamoto's method.
function(_circles_weekday year month day out)
  set(_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR _index "${month} - 1")
  list(GET _offsets ${_index} _offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR _dow "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${_offset} + ${day}) % 7")
  set(${out} ${_dow} PARENT_SCOPE)
endfunction()

set(_days Sun Mon Tue Wed Thu Fri Sat)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

file(READ "${CHANGELOG}" _text)
if(NOT _text MATCHES "\n$")
  string(APPEND _text "\n")
endif()

set(_out "")
set(_entry "")      # the release being read: its first line
set(_trailer "")
set(_items "")
set(_number 0)
set(_releases 0)

macro(_circles_end_entry)
  if(NOT _entry STREQUAL "")
    if(_items STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}: the release before line ${_number} has no items")
    endif()
    if(NOT _out STREQUAL "")
      string(APPEND _out "\n")
    endif()
    string(APPEND _out "${_entry}\n\n${_items}\n${_trailer}\n")
    set(_items "")
    set(_entry "")
  endif()
endmacro()

while(NOT _text STREQUAL "")
  string(FIND "${_text}" "\n" _end)
  string(SUBSTRING "${_text}" 0 ${_end} _line)
  math(EXPR _next "${_end} + 1")
  string(SUBSTRING "${_text}" ${_next} -1 _text)
  math(EXPR _number "${_number} + 1")
  string(REGEX REPLACE "[ \t\r]+$" "" _line "${_line}")

  if(_line MATCHES "^## ")
    _circles_end_entry()
    if(NOT _line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
      message(FATAL_ERROR "${CHANGELOG}:${_number}: a release's heading is '## X.Y.Z (YYYY-MM-DD)', not '${_line}'")
    endif()
    set(_version "${CMAKE_MATCH_1}")
    set(_year "${CMAKE_MATCH_2}")
    math(EXPR _month "${CMAKE_MATCH_3} + 0")
    math(EXPR _day "${CMAKE_MATCH_4} + 0")
    if(_month LESS 1 OR _month GREATER 12 OR _day LESS 1 OR _day GREATER 31)
      message(FATAL_ERROR "${CHANGELOG}:${_number}: no such date in '${_line}'")
    endif()
    _circles_weekday(${_year} ${_month} ${_day} _dow)
    list(GET _days ${_dow} _dayName)
    math(EXPR _monthIndex "${_month} - 1")
    list(GET _months ${_monthIndex} _monthName)
    set(_dayText "${_day}")
    if(_day LESS 10)
      set(_dayText "0${_day}")
    endif()
    set(_entry "${PACKAGE} (${_version}) unstable; urgency=medium")
    set(_trailer " -- ${MAINTAINER}  ${_dayName}, ${_dayText} ${_monthName} ${_year} 00:00:00 +0000")
    math(EXPR _releases "${_releases} + 1")
    continue()
  endif()
  if(_entry STREQUAL "")
    continue()  # the file's own heading and introduction
  endif()
  if(_line STREQUAL "")
    continue()
  endif()
  if(_line MATCHES "^- (.+)$")
    set(_converted "  * ${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  ([^ ].*)$")
    if(_items STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}:${_number}: a continued line before the release's first item")
    endif()
    set(_converted "    ${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "${CHANGELOG}:${_number}: inside a release only list items ('- ' and text, "
      "continued with two spaces) are read: '${_line}'")
  endif()
  string(LENGTH "${_converted}" _length)
  if(_length GREATER 80)
    message(FATAL_ERROR "${CHANGELOG}:${_number}: the line is ${_length} characters long in the package's "
      "changelog, more than 80: wrap it")
  endif()
  string(APPEND _items "${_converted}\n")
endwhile()
_circles_end_entry()

if(_releases EQUAL 0)
  message(FATAL_ERROR "${CHANGELOG}: no release ('## X.Y.Z (YYYY-MM-DD)')")
endif()
file(WRITE "${OUTPUT}" "${_out}")
