# Install.cmake --
#
#	What `cmake --install` and the Debian package put where:
#	  <prefix>/lib/tcltk/kivran<version>/	the module and pkgIndex.tcl, a
#						folder the system tclsh searches
#	  <prefix>/include/kivran/		the public headers
#	  <libdir>/pkgconfig/kivran.pc		pkg-config file
#	  <libdir>/cmake/Kivran/		CMake package: Kivran::kivran
#	  <mandir>/mann/kivran.n		the manual page
#	`cpack -G DEB` in the build folder makes the Debian package, which
#	installs under /usr.

include(CMakePackageConfigHelpers)

set(KIVRAN_TCL_INSTALL_DIR "lib/tcltk/kivran${PROJECT_VERSION}" CACHE STRING
  "Install folder of the package, relative to the prefix")
set(KIVRAN_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Kivran")

install(TARGETS kivran EXPORT KivranTargets
  LIBRARY DESTINATION ${KIVRAN_TCL_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/pkgIndex.tcl DESTINATION ${KIVRAN_TCL_INSTALL_DIR})
install(FILES ${KIVRAN_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kivran)
install(FILES ${CMAKE_SOURCE_DIR}/doc/kivran.n DESTINATION ${CMAKE_INSTALL_MANDIR}/mann)

# --- pkg-config --------------------------------------------------------------
# The prefix is only known at install time (`cmake --install --prefix`, or
# /usr under cpack), so the file is written then; everything else now.
set(KIVRAN_PC_PREFIX "@KIVRAN_PC_PREFIX@")
configure_file(${CMAKE_SOURCE_DIR}/cmake/kivran.pc.in
  ${CMAKE_BINARY_DIR}/pkgconfig/kivran.pc.in @ONLY)
install(CODE "
  set(KIVRAN_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/pkgconfig/kivran.pc.in\"
    \"${CMAKE_BINARY_DIR}/pkgconfig/kivran.pc\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/kivran.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# --- CMake package -------------------------------------------------------------
install(EXPORT KivranTargets NAMESPACE Kivran::
  DESTINATION ${KIVRAN_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/KivranConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/KivranConfig.cmake
  INSTALL_DESTINATION ${KIVRAN_CMAKE_INSTALL_DIR}
  PATH_VARS KIVRAN_TCL_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/KivranConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/KivranConfig.cmake
  ${CMAKE_BINARY_DIR}/cmake/KivranConfigVersion.cmake
  DESTINATION ${KIVRAN_CMAKE_INSTALL_DIR})

# --- Debian package ------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivran)
set(CPACK_PACKAGE_VENDOR "Kivran")
set(CPACK_PACKAGE_CONTACT "Kivran maintainers <kivran@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Tcl extension integrating stiff and non-stiff ODE systems, with a native C API")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
# The module links the Tcl stub library only; tclsh and native programs
# bring the Tcl library.  Native programs also need Tcl's headers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tcl8.6, libklu1, libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tcl8.6-dev, pkg-config")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tcllib, tcl-thread")
include(CPack)
