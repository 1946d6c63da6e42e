# Installation and the two Debian packages. Every install() names a
# component, and each component is one package:
#   cli    -> keldaxctl:     the command line, our driver library, keldax-sim
#                            and what they need (Qt Core only), for headless
#                            rigs;
#   window -> keldax-sample: the window, its desktop entry and icon; it
#                            depends on keldaxctl for the driver library.
# The programs go to bin/; our driver library goes to a private directory
# that they find through their RUNPATH, so a system driver library can still
# take its place through LD_LIBRARY_PATH.
include(GNUInstallDirs)

set(KELDAX_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/keldax-sample)
file(RELATIVE_PATH keldax_bin_to_driver /${CMAKE_INSTALL_BINDIR} /${KELDAX_PRIVATE_LIBDIR})
set_target_properties(keldax_sample keldaxctl keldax_sim_command PROPERTIES INSTALL_RPATH "$ORIGIN/${keldax_bin_to_driver}")

install(TARGETS keldaxctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS keldax_sim_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS keldax LIBRARY DESTINATION ${KELDAX_PRIVATE_LIBDIR} COMPONENT cli)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/keldaxctl.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME keldaxctl COMPONENT cli)

install(TARGETS keldax_sample RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/keldax-sample.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/keldax-sample.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)

# Debian wants manual pages and changelogs compressed with gzip -9n (no name
# or time stamp, so the package is reproducible).
function(keldax_gzip source result)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${compressed} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  set(${result} ${compressed} PARENT_SCOPE)
endfunction()

# Every page in packaging/ goes to the command-line package but the window's
# own, so a new tool's page only has to be dropped in here.
file(GLOB keldax_man_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.1)
foreach(page ${keldax_man_pages})
  keldax_gzip(${page} compressed)
  get_filename_component(name ${page} NAME)
  set(component cli)
  if(name STREQUAL "keldax_sample.1")
    set(component window)
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

# The changelog's latest entry names the version the packages carry.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog keldax_changelog_top LIMIT_COUNT 1)
if(NOT keldax_changelog_top MATCHES "^keldax-sample \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry must be version ${PROJECT_VERSION}, "
                      "the project's: ${keldax_changelog_top}")
endif()
keldax_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog keldax_changelog_gz)
foreach(package_component keldaxctl:cli keldax-sample:window)
  string(REPLACE ":" ";" pair ${package_component})
  list(GET pair 0 package)
  list(GET pair 1 component)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${keldax_changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window)
set(CPACK_PACKAGE_NAME keldax-sample)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KELDAX Sample developers <keldax-sample@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SOURCE keldax-sample)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME keldaxctl)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME keldax-sample)
# The first line is the summary; CPack indents the rest as Debian wants.
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
  "command-line test utility for KELDAX digital I/O cards\n"
  "keldaxctl lists digital I/O cards, reads and writes their registers,\n"
  "waits for their change-of-state interrupts and runs pulse-train tests,\n"
  "with plain or JSON output. It needs no display.\n"
  "\n"
  "The package brings libkeldax.so, a driver library with simulated cards, in a\n"
  "private directory; a driver library for real cards takes its place through\n"
  "LD_LIBRARY_PATH.")
string(CONCAT CPACK_DEBIAN_WINDOW_DESCRIPTION
  "test utility window for KELDAX digital I/O cards\n"
  "keldax_sample is a window for reading and writing the registers of digital\n"
  "I/O cards, detecting their change-of-state interrupts and running\n"
  "pulse-train tests. It uses the driver library of the keldaxctl package.")

# The Qt libraries come from dpkg-shlibdeps. The window's libkeldax.so is in
# the keldaxctl package: dpkg-shlibdeps finds it in the build tree, and the
# exact version below keeps the two packages in step. Qt loads its platform
# plugins (the window's display) at run time, which no linker sees.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "keldaxctl (= ${PROJECT_VERSION}), qt6-qpa-plugins")

# CPack adds postinst and postrm scripts calling ldconfig for any library
# under /usr/lib, even in a private directory that ldconfig never reads;
# this takes them out of the finished packages.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/drop-ldconfig-scripts.cmake)

include(CPack)
