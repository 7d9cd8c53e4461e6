# The program as a Debian package: `cpack -G DEB` in the build folder makes
# circles_VERSION_ARCH.deb with the program, its modules in lib/circles, the
# manual page, the README with the guides it links to, the copyright file and
# the changelog (the install component "program"; the library's headers,
# archives and CMake files stay out).
#
# Depends and Recommends come from dpkg-shlibdeps: the program's libraries
# are its Depends, the modules' libraries (SDL2, libchafa, cairo, ...) its
# Recommends, since the program starts without them and loads a module only
# when a run asks for it. CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS cannot
# tell the two apart (it would put every module's library into Depends), so
# cmake/CirclesDebDepends.cmake runs dpkg-shlibdeps on the staged files
# before the package is made; it adds what the program loads by name (libpng,
# libcups) and the package of the export's font.

# (A build tree configured before keeps the old default, an address on
# localhost that no mail reaches: it gives way to the new one.)
if(CIRCLES_DEB_MAINTAINER STREQUAL "circles maintainers <root@localhost>")
  unset(CIRCLES_DEB_MAINTAINER CACHE)
endif()
set(CIRCLES_DEB_MAINTAINER "circles developers <circles-devel@example.org>" CACHE STRING
  "The Maintainer field of the Debian package, also its changelog's signature and the copyright file's contact")

# The manual page and the changelog, compressed as Debian keeps them (no
# name or date in the gzip header, so the same text gives the same bytes).
find_program(CIRCLES_GZIP gzip REQUIRED)
set(_circles_man "${PROJECT_BINARY_DIR}/circles.1.gz")
add_custom_command(OUTPUT "${_circles_man}"
  COMMAND "${CIRCLES_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/docs/circles.1" > "${_circles_man}"
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/circles.1"
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(circles_manual ALL DEPENDS "${_circles_man}")
install(FILES "${_circles_man}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT program)

# CHANGELOG.md in the format of a native package's changelog
# (cmake/CirclesChangelog.cmake). The maintainer signs each entry: a file
# that changes with it makes the changelog again.
set(_circles_changelog "${PROJECT_BINARY_DIR}/changelog")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/changelog.maintainer" CONTENT "${CIRCLES_DEB_MAINTAINER}\n")
add_custom_command(OUTPUT "${_circles_changelog}.gz"
  COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md" "-DOUTPUT=${_circles_changelog}"
          "-DPACKAGE=circles" "-DMAINTAINER=${CIRCLES_DEB_MAINTAINER}"
          -P "${PROJECT_SOURCE_DIR}/cmake/CirclesChangelog.cmake"
  COMMAND "${CIRCLES_GZIP}" -9nf "${_circles_changelog}"
  DEPENDS "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/cmake/CirclesChangelog.cmake"
          "${PROJECT_BINARY_DIR}/changelog.maintainer"
  COMMENT "Making the package's changelog from CHANGELOG.md"
  VERBATIM)
add_custom_target(circles_changelog ALL DEPENDS "${_circles_changelog}.gz")

# The copyright file in Debian's machine-readable format: the program's
# licence, and the licences of what is built into it that is not ours (the
# screen font converted from a console font).
get_property(_circles_own_glyphs GLOBAL PROPERTY CIRCLES_OWN_GLYPHS)
set(CIRCLES_DEB_FONT_FILES "")
if(NOT _circles_own_glyphs)
  if(CIRCLES_FONT_FILE STREQUAL "/usr/share/consolefonts/Lat15-VGA8.psf.gz")
    file(READ "${PROJECT_SOURCE_DIR}/cmake/debian/copyright-font.in" CIRCLES_DEB_FONT_FILES)
    string(CONFIGURE "${CIRCLES_DEB_FONT_FILES}" CIRCLES_DEB_FONT_FILES @ONLY)
  else()
    # A font of the builder's choice: its terms are its package's.
    set(CIRCLES_DEB_FONT_FILES "
Files: platform/screen/generated/platform/screen/font8x8.h
Copyright: the authors of ${CIRCLES_FONT_FILE}
License: other
 The licence of the console font ${CIRCLES_FONT_FILE}, which this build
 converted into the screen font of /usr/bin/circles: see the copyright file
 of the package it comes from.
")
  endif()
endif()
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in" "${PROJECT_BINARY_DIR}/copyright" @ONLY)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_BINARY_DIR}/copyright" "${_circles_changelog}.gz"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT program)
# The guides and pictures the README links to, where its links lead
# (docs/usage.md beside README.md), and the report's reader it runs.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs" COMPONENT program
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(PROGRAMS "${PROJECT_SOURCE_DIR}/examples/report-points.py" DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples"
  COMPONENT program)

# What `cmake --install` installs is made with the program, so that it
# works after any build of the program (scripts/run-demo builds it alone).
add_dependencies(circles circles_manual circles_changelog)

set(CPACK_PACKAGE_NAME circles)
set(CPACK_PACKAGE_VENDOR "circles")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${CIRCLES_DEB_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# One package of the one component: the program and what belongs to it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Below the summary (CPACK_PACKAGE_DESCRIPTION_SUMMARY), which CPack puts
# first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "circles intersects two circles (its demonstration's or any two of your own),
draws the scene to scale on a 640 x 480, 16-colour screen (a window, the
terminal, a PNG file or a trace) and reports the result in four lines of
German. It can mirror the drawing as an HP-GL/2 plot job for a plotter on
a serial line, a printer port or a file, and write the plotter's page as
SVG or PDF.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CirclesDebDepends.cmake")
set(CIRCLES_DEB_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/circles")
set(CIRCLES_DEB_BINDIR "${CMAKE_INSTALL_BINDIR}")
# Read by the script at packaging time (CPack passes CPACK_* variables on).
set(CPACK_CIRCLES_MODULEDIR "${CIRCLES_DEB_MODULEDIR}")
set(CPACK_CIRCLES_BINDIR "${CIRCLES_DEB_BINDIR}")
get_property(CPACK_CIRCLES_EXPORT_FONT GLOBAL PROPERTY CIRCLES_EXPORT_FONT)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
include(CPack)
