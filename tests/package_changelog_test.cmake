# The package's changelog made from CHANGELOG.md (cmake/CirclesChangelog.cmake):
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=... [-DPARSECHANGELOG=...] -P this file
#
# CHANGELOG.md itself gives an entry per release, the newest the build's
# version, that dpkg-parsechangelog reads back; the dates' days of the week
# are the calendar's; and markdown the converter cannot carry over as it is
# stops it with the line's number instead of giving a changelog lintian
# refuses.
set(_script "${SOURCE_DIR}/cmake/CirclesChangelog.cmake")
set(_maintainer "circles developers <circles-devel@example.org>")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs the converter on `text`; sets ok, out (the changelog) and err.
function(convert text)
  file(WRITE "${WORK_DIR}/in.md" "${text}")
  file(REMOVE "${WORK_DIR}/out")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${WORK_DIR}/in.md" "-DOUTPUT=${WORK_DIR}/out"
                          -DPACKAGE=circles "-DMAINTAINER=${_maintainer}" -P "${_script}"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  set(out "")
  if(rc EQUAL 0)
    file(READ "${WORK_DIR}/out" out)
  endif()
  string(COMPARE EQUAL "${rc}" "0" ok)
  set(ok ${ok} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# The project's own changelog.
file(READ "${SOURCE_DIR}/CHANGELOG.md" _project)
convert("${_project}")
if(NOT ok)
  message(FATAL_ERROR "CHANGELOG.md does not convert: ${err}")
endif()
string(REGEX MATCHALL "\n## ([0-9.]+) " _headings "${_project}")
string(REGEX MATCHALL "(^|\n)circles \\([0-9.]+\\) unstable" _entries "${out}")
list(LENGTH _headings _releases)
list(LENGTH _entries _converted)
if(NOT _releases EQUAL _converted OR _releases LESS 2)
  message(SEND_ERROR "CHANGELOG.md has ${_releases} releases, the changelog ${_converted} entries")
endif()
if(NOT out MATCHES "^circles \\(${VERSION}\\) unstable; urgency=medium\n")
  string(SUBSTRING "${out}" 0 80 _first)
  message(SEND_ERROR "the changelog's first entry is not the build's version ${VERSION}: ${_first}")
endif()
string(REPLACE "\n" ";" _lines "${out}")
foreach(_line IN LISTS _lines)
  string(LENGTH "${_line}" _length)
  if(_length GREATER 80 AND NOT _line MATCHES "^ -- ")
    message(SEND_ERROR "a changelog line of ${_length} characters: ${_line}")
  endif()
endforeach()
if(PARSECHANGELOG)
  execute_process(COMMAND "${PARSECHANGELOG}" -l "${WORK_DIR}/out" --all --format rfc822
    RESULT_VARIABLE rc OUTPUT_VARIABLE _parsed ERROR_VARIABLE _parseErr)
  string(REGEX MATCHALL "(^|\n)Version: [^\n]*" _versions "${_parsed}")
  string(REGEX REPLACE "(^|\n)Version: " "" _versions "${_versions}")
  string(REGEX REPLACE "\n## ([0-9.]+) " "\\1" _expected "${_headings}")
  if(NOT rc EQUAL 0 OR NOT "${_parseErr}" STREQUAL "" OR NOT "${_versions}" STREQUAL "${_expected}")
    message(SEND_ERROR "dpkg-parsechangelog reads '${_versions}' (${rc}: ${_parseErr}), not '${_expected}'")
  endif()
endif()

# Items, continuations and the trailer, with the day of the week worked out
# for dates around the leap-year rules.
set(_dates
  "2000-01-01|Sat, 01 Jan 2000"
  "1999-12-31|Fri, 31 Dec 1999"
  "2024-02-29|Thu, 29 Feb 2024"
  "2100-03-01|Mon, 01 Mar 2100"
  "2026-12-30|Wed, 30 Dec 2026")
foreach(_case IN LISTS _dates)
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _date)
  list(GET _case 1 _shown)
  convert("# Changelog\n\nIntro text.\n\n## 1.2.3 (${_date})\n\n- First item,\n  continued.\n- Second; with [brackets].\n")
  set(_expected "circles (1.2.3) unstable; urgency=medium\n\n  * First item,\n    continued.\n  * Second; with [brackets].\n\n -- ${_maintainer}  ${_shown} 00:00:00 +0000\n")
  if(NOT ok OR NOT "${out}" STREQUAL "${_expected}")
    message(SEND_ERROR "${_date}: got\n${out}${err}\nnot\n${_expected}")
  endif()
endforeach()

# What is refused, and the words that say where.
set(_long "- ")
foreach(_i RANGE 16)
  string(APPEND _long "word ")
endforeach()
set(_bad
  "## 1.0 (2026-01-01)\n\n- an item\n|in.md:1: a release's heading"
  "## 1.0.0 (2026-13-01)\n\n- an item\n|no such date"
  "## 1.0.0 (2026-01-01)\n\nA paragraph.\n|in.md:3: inside a release only list items"
  "## 1.0.0 (2026-01-01)\n\n  continued first\n|in.md:3: a continued line before"
  "## 1.0.0 (2026-01-01)\n\n## 0.9.0 (2025-01-01)\n\n- an item\n|has no items"
  "# Only a title\n|no release"
  "## 1.0.0 (2026-01-01)\n\n${_long}${_long}\n|more than 80")
foreach(_case IN LISTS _bad)
  string(FIND "${_case}" "|" _bar REVERSE)
  string(SUBSTRING "${_case}" 0 ${_bar} _text)
  math(EXPR _bar "${_bar} + 1")
  string(SUBSTRING "${_case}" ${_bar} -1 _words)
  convert("${_text}")
  # CMake wraps the lines of its messages.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(ok OR NOT err MATCHES "${_words}")
    message(SEND_ERROR "accepted or said otherwise (${err}): ${_text}")
  endif()
endforeach()
