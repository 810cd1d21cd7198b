# Installing the library: the module libraries, their public headers (no
# *_internal.h), the exported targets vrell::runtime, vrell::draw, vrell::gl
# and vrell::vrell, a CMake package with its version file, a pkg-config file,
# and a Debian package of all of it (cpack -G DEB).
include(CMakePackageConfigHelpers)

set(VRELL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vrell)
get_property(vrell_modules GLOBAL PROPERTY VRELL_MODULES)

install(TARGETS ${vrell_modules} vrell_all EXPORT vrell-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(module ${vrell_modules})
  string(REPLACE "vrell_" "" folder ${module})
  get_target_property(headers ${module} VRELL_PUBLIC_HEADERS)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vrell/${folder})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/vrell/vrell.h ${PROJECT_BINARY_DIR}/vrell-generated/vrell/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vrell)

install(EXPORT vrell-targets NAMESPACE vrell:: DESTINATION ${VRELL_CMAKE_DIR})
get_property(VRELL_FIND_DEPENDENCIES GLOBAL PROPERTY VRELL_FIND_DEPENDENCIES)
list(REMOVE_DUPLICATES VRELL_FIND_DEPENDENCIES)
list(JOIN VRELL_FIND_DEPENDENCIES "\n" VRELL_FIND_DEPENDENCIES)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vrell-config.cmake.in
                              ${PROJECT_BINARY_DIR}/vrell-config.cmake INSTALL_DESTINATION ${VRELL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vrell-config-version.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vrell-config.cmake ${PROJECT_BINARY_DIR}/vrell-config-version.cmake
        DESTINATION ${VRELL_CMAKE_DIR})

# pkg-config: one package for the whole library. The libraries are static by
# default, so what they need is in Requires and Libs, not in .private.
set(VRELL_PC_LIBS "")
foreach(module ${vrell_modules})
  get_target_property(output ${module} OUTPUT_NAME)
  list(PREPEND VRELL_PC_LIBS "-l${output}")
endforeach()
list(JOIN VRELL_PC_LIBS " " VRELL_PC_LIBS)
get_property(VRELL_PC_REQUIRES GLOBAL PROPERTY VRELL_PC_REQUIRES)
list(JOIN VRELL_PC_REQUIRES " " VRELL_PC_REQUIRES)
get_property(VRELL_PC_EXTRA_LIBS GLOBAL PROPERTY VRELL_PC_EXTRA_LIBS)
list(JOIN VRELL_PC_EXTRA_LIBS " " VRELL_PC_EXTRA_LIBS)
# Relocatable: the prefix is found from where the .pc file lies.
file(RELATIVE_PATH VRELL_PC_PREFIX_FROM_PCDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VRELL_PC_PREFIX_FROM_PCDIR "${VRELL_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vrell.pc.in ${PROJECT_BINARY_DIR}/vrell.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vrell.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence: LICENSE under share/doc/vrell, and for the Debian package its
# copyright file in Debian's machine-readable form, the library's licence and
# the fonts' terms.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VRELL_LICENSE_TEXT)
string(STRIP "${VRELL_LICENSE_TEXT}" VRELL_LICENSE_TEXT)
# A continuation line starts with a space; an empty one is " .".
string(REGEX REPLACE "\n\n" "\n.\n" VRELL_LICENSE_TEXT "${VRELL_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " VRELL_LICENSE_TEXT " ${VRELL_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${PROJECT_BINARY_DIR}/debian-copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/debian-copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libvrell-dev
        RENAME copyright)

set(CPACK_PACKAGE_NAME libvrell-dev)
set(CPACK_PACKAGE_VENDOR "The Vrell team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Vrell team <vrell@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
get_property(VRELL_DEB_DEPENDS GLOBAL PROPERTY VRELL_DEB_DEPENDS)
list(JOIN VRELL_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
