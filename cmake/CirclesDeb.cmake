# The program as a Debian package: `cpack -G DEB` in the build folder makes
# circles_VERSION_ARCH.deb with the program, its modules in lib/circles, the
# manual page, the README and the copyright file (the install component
# "program"; the library's headers, archives and CMake files stay out).
#
# Depends and Recommends come from dpkg-shlibdeps: the program's libraries
# are its Depends, the modules' libraries (SDL2, libchafa, cairo, ...) its
# Recommends, since the program starts without them and loads a module only
# when a run asks for it. CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS cannot
# tell the two apart (it would put every module's library into Depends), so
# cmake/CirclesDebDepends.cmake runs dpkg-shlibdeps on the staged files
# before the package is made.

# The manual page, compressed as Debian keeps them (no name or date in the
# gzip header, so the same page gives the same bytes).
find_program(CIRCLES_GZIP gzip REQUIRED)
set(_circles_man "${PROJECT_BINARY_DIR}/circles.1.gz")
add_custom_command(OUTPUT "${_circles_man}"
  COMMAND "${CIRCLES_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/docs/circles.1" > "${_circles_man}"
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/circles.1"
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(circles_manual ALL DEPENDS "${_circles_man}")
install(FILES "${_circles_man}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT program)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/cmake/debian/copyright"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT program)

set(CIRCLES_DEB_MAINTAINER "circles maintainers <root@localhost>" CACHE STRING
  "The Maintainer field of the Debian package")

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
include(CPack)
