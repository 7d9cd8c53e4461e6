# Run by CPack after it has staged the package's files, before it makes the
# Debian package: the Depends and Recommends fields from dpkg-shlibdeps.
# The program's own libraries are what it needs to start (Depends); the
# libraries of the modules in lib/circles (SDL2, libchafa, cairo, ...) are
# needed only by the run that loads one (Recommends). dpkg-shlibdeps keeps a
# package that both need in Depends alone.
set(_root "${CPACK_TEMPORARY_DIRECTORY}")
if(IS_DIRECTORY "${_root}/ALL_COMPONENTS_IN_ONE")
  set(_root "${_root}/ALL_COMPONENTS_IN_ONE")
endif()
set(_prefix "${_root}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(_program "${_prefix}/${CPACK_CIRCLES_BINDIR}/circles")
if(NOT EXISTS "${_program}")
  message(FATAL_ERROR "circles: the staged program is missing: ${_program}")
endif()
file(GLOB _modules "${_prefix}/${CPACK_CIRCLES_MODULEDIR}/*.so")

find_program(_shlibdeps dpkg-shlibdeps)
if(NOT _shlibdeps)
  message(FATAL_ERROR "circles: dpkg-shlibdeps (package dpkg-dev) is needed for the package's dependencies")
endif()
set(_args "-e${_program}")
if(_modules)
  list(APPEND _args -dRecommends)
  foreach(_module IN LISTS _modules)
    list(APPEND _args "-e${_module}")
  endforeach()
endif()
# dpkg-shlibdeps works in a source tree: an empty debian/control will do.
set(_work "${CPACK_TOPLEVEL_DIRECTORY}/circles-shlibdeps")
file(REMOVE_RECURSE "${_work}")
file(WRITE "${_work}/debian/control" "")
execute_process(COMMAND "${_shlibdeps}" -O ${_args}
  WORKING_DIRECTORY "${_work}"
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _err
  RESULT_VARIABLE _rc)
file(REMOVE_RECURSE "${_work}")
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "circles: dpkg-shlibdeps failed (${_rc}): ${_err}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "")
string(REPLACE "\n" ";" _lines "${_out}")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^shlibs:Depends=(.*)$")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^shlibs:Recommends=(.*)$")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CMAKE_MATCH_1}")
  endif()
endforeach()
# The program itself loads two libraries by name, which no linker records:
# libpng for the png screen driver and libcups for a CUPS queue. The
# document module reads the labels' font from its file: the package that
# holds that file is recommended with cairo.
set(_loaded_by_name libpng16-16 libcups2)
if(CPACK_CIRCLES_EXPORT_FONT)
  execute_process(COMMAND dpkg-query -S "${CPACK_CIRCLES_EXPORT_FONT}"
    OUTPUT_VARIABLE _owner ERROR_QUIET RESULT_VARIABLE _rc)
  if(_rc EQUAL 0 AND _owner MATCHES "^([a-z0-9][a-z0-9+.-]*)(:[a-z0-9]+)?: ")
    list(APPEND _loaded_by_name "${CMAKE_MATCH_1}")
  else()
    message(WARNING "circles: no Debian package holds the export's font ${CPACK_CIRCLES_EXPORT_FONT}: "
      "the package recommends none")
  endif()
endif()
foreach(_loaded IN LISTS _loaded_by_name)
  if(CPACK_DEBIAN_PACKAGE_RECOMMENDS STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${_loaded}")
  elseif(NOT CPACK_DEBIAN_PACKAGE_RECOMMENDS MATCHES "(^|, )${_loaded}( |,|$)")
    string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", ${_loaded}")
  endif()
endforeach()
message(STATUS "circles: Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
message(STATUS "circles: Recommends: ${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
