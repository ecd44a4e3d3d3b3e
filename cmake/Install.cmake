# Install.cmake --
#
#	What `cmake --install` and the Debian package put where:
#	  <prefix>/lib/tcltk/kivran<version>/	the module and pkgIndex.tcl, a
#						folder the system tclsh searches
#	  <prefix>/include/kivran/		the public headers
#	  <archlibdir>/pkgconfig/kivran.pc	pkg-config file
#	  <archlibdir>/cmake/Kivran/		CMake package: Kivran::kivran
#	  <mandir>/man3/kivran.3tcl.gz		the manual page, in the section
#						where Debian puts those of Tcl
#						packages (section n elsewhere)
#	  <prefix>/share/doc/kivran/		copyright, changelog, README,
#						the guides and the examples
#	<archlibdir> is lib/<multiarch triplet> where the system has one
#	(Debian: lib/x86_64-linux-gnu), else the usual lib folder.
#	`cpack -G DEB` in the build folder makes the Debian package, which
#	installs under /usr; `lintian` finds no error in it
#	(scripts/package-check.sh runs it).

include(CMakePackageConfigHelpers)

set(KIVRAN_TCL_INSTALL_DIR "lib/tcltk/kivran${PROJECT_VERSION}" CACHE STRING
  "Install folder of the package, relative to the prefix")
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(KIVRAN_ARCH_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
else()
  set(KIVRAN_ARCH_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
endif()
set(KIVRAN_CMAKE_INSTALL_DIR "${KIVRAN_ARCH_LIBDIR}/cmake/Kivran")
set(KIVRAN_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/doc/kivran")

install(TARGETS kivran EXPORT KivranTargets
  LIBRARY DESTINATION ${KIVRAN_TCL_INSTALL_DIR})
install(FILES ${CMAKE_BINARY_DIR}/pkgIndex.tcl DESTINATION ${KIVRAN_TCL_INSTALL_DIR})
install(FILES ${KIVRAN_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kivran)

# --- Manual page and documents ----------------------------------------------
# The manual page and the changelog are installed compressed (gzip -9n),
# so their compressed copies are built with everything else.
find_program(KIVRAN_GZIP gzip REQUIRED)
set(KIVRAN_MANPAGE_GZ ${CMAKE_BINARY_DIR}/doc/kivran.3tcl.gz)
set(KIVRAN_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${KIVRAN_MANPAGE_GZ}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/doc/kivran.n
          -DOUTPUT=${KIVRAN_MANPAGE_GZ} -DGZIP=${KIVRAN_GZIP} -DSECTION=3tcl
          -P ${CMAKE_SOURCE_DIR}/cmake/Compress.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/kivran.n ${CMAKE_SOURCE_DIR}/cmake/Compress.cmake
  COMMENT "Compressing the manual page")
add_custom_command(OUTPUT ${KIVRAN_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/cmake/debian/changelog
          -DOUTPUT=${KIVRAN_CHANGELOG_GZ} -DGZIP=${KIVRAN_GZIP}
          -P ${CMAKE_SOURCE_DIR}/cmake/Compress.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_SOURCE_DIR}/cmake/Compress.cmake
  COMMENT "Compressing the changelog")
add_custom_target(kivran_docs ALL DEPENDS ${KIVRAN_MANPAGE_GZ} ${KIVRAN_CHANGELOG_GZ})
install(FILES ${KIVRAN_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${KIVRAN_CHANGELOG_GZ}
  ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${KIVRAN_DOC_INSTALL_DIR})
# Under doc/, so that README's links to them hold.
install(FILES ${CMAKE_SOURCE_DIR}/doc/native.md ${CMAKE_SOURCE_DIR}/doc/reliability.md
  DESTINATION ${KIVRAN_DOC_INSTALL_DIR}/doc)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${KIVRAN_DOC_INSTALL_DIR}/examples
  FILES_MATCHING PATTERN "*.tcl" PATTERN "*.cpp" PATTERN "README.md")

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
  DESTINATION ${KIVRAN_ARCH_LIBDIR}/pkgconfig)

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
# No public address yet: the reserved .invalid domain says so (a
# distributor sets its own with -DKIVRAN_MAINTAINER=...).
set(KIVRAN_MAINTAINER "Kivran maintainers <maintainers@kivran.invalid>" CACHE STRING
  "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${KIVRAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Tcl extension integrating stiff and non-stiff ODE systems, with a native C API")
set(CPACK_PACKAGE_DESCRIPTION
  "Kivran integrates systems of ordinary differential equations whose
right-hand sides are Tcl expressions: ::kivran::odesolv turns a model into
a solver command that integrates it to any output point, stops at roots of
event functions, and switches by itself between a non-stiff (Adams) and a
stiff (BDF) method. The model's expressions are compiled to native
programs, and the integrator is also a C interface, with headers, a
pkg-config file and a CMake package for C and C++ programs.")
# Stripped, as policy asks: the module is 3 MB with its debugging
# information, which a user's package does not carry.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
# The module links the Tcl stub library only; tclsh and native programs
# bring the Tcl library.  Native programs also need Tcl's headers.
# The versions of the C and C++ libraries and of KLU come from
# dpkg-shlibdeps (Debian's dpkg-dev) where it is installed, as policy asks.
find_program(KIVRAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KIVRAN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "tcl8.6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "tcl8.6, libklu1, libc6, libstdc++6, libgcc-s1")
endif()
# The LLVM library is opened at run time for the machine code of hot
# models (a machine without it interprets them): recommended, not needed.
set(KIVRAN_DEB_RECOMMENDS "tcl8.6-dev, pkg-config")
if(KIVRAN_LLVM_LIBRARY MATCHES "^libLLVM-([0-9]+)\\.so")
  string(APPEND KIVRAN_DEB_RECOMMENDS ", libllvm${CMAKE_MATCH_1}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${KIVRAN_DEB_RECOMMENDS}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tcllib, tcl-thread")
include(CPack)
