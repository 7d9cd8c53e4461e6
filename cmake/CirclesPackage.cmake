# Installing the plot library and the plane geometry as a package: headers
# under include/circles (so that "plot/...", "platform/..." and
# "geometry/..." includes work as they do here), the static libraries, the
# exported targets circles::plot, circles::geometry and the platform's three
# layers circles::screen, circles::io and circles::runtime (circles::platform
# names all three), circlesConfig.cmake with its version file, and a
# pkg-config file.
include(CMakePackageConfigHelpers)

set(CIRCLES_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/circles")
set(CIRCLES_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/circles")

install(TARGETS circles_geometry circles_runtime circles_io circles_screen circles_platform circles_plot circles_flags
  EXPORT circlesTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")

install(DIRECTORY
    "${PROJECT_SOURCE_DIR}/geometry"
    "${PROJECT_SOURCE_DIR}/platform"
    "${PROJECT_SOURCE_DIR}/plot"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/circles"
  FILES_MATCHING PATTERN "*.h"
  # The driver modules' own headers and the font's sources are no interface.
  PATTERN "window" EXCLUDE
  PATTERN "terminal" EXCLUDE
  PATTERN "font" EXCLUDE)
# The headers' places before the platform was split, forwarding to the new
# ones for one release.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/cmake/forwarding/"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/circles")

install(EXPORT circlesTargets
  NAMESPACE circles::
  FILE circlesTargets.cmake
  DESTINATION "${CIRCLES_INSTALL_CMAKEDIR}")

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/circlesConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/circlesConfig.cmake"
  INSTALL_DESTINATION "${CIRCLES_INSTALL_CMAKEDIR}"
  PATH_VARS CIRCLES_INSTALL_MODULEDIR)
# Requests for 0.1 and for this version are met (the rule and why:
# circlesConfigVersion.cmake.in).
configure_file("${CMAKE_CURRENT_LIST_DIR}/circlesConfigVersion.cmake.in"
  "${PROJECT_BINARY_DIR}/circlesConfigVersion.cmake" @ONLY)
install(FILES
    "${PROJECT_BINARY_DIR}/circlesConfig.cmake"
    "${PROJECT_BINARY_DIR}/circlesConfigVersion.cmake"
  DESTINATION "${CIRCLES_INSTALL_CMAKEDIR}")

# pkg-config: the prefix is found from the file's own place, so the package
# can be installed anywhere (cmake --install --prefix DIR).
set(_circles_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(CIRCLES_PC_UP "")
string(REGEX REPLACE "[^/]+" ".." CIRCLES_PC_UP "${_circles_pc_dir}")
set(CIRCLES_PC_SYSTEM_LIBS "")
foreach(lib ${CMAKE_DL_LIBS} m)
  string(APPEND CIRCLES_PC_SYSTEM_LIBS " -l${lib}")
endforeach()
string(STRIP "${CIRCLES_PC_SYSTEM_LIBS}" CIRCLES_PC_SYSTEM_LIBS)
configure_file("${CMAKE_CURRENT_LIST_DIR}/circles.pc.in" "${PROJECT_BINARY_DIR}/circles.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/circles.pc" DESTINATION "${_circles_pc_dir}")
