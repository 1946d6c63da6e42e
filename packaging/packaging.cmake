# Installation and the Debian package. Both programs go to bin/; our driver
# library goes to a private directory that they find through their RUNPATH,
# so a system driver library can still take its place through
# LD_LIBRARY_PATH.
include(GNUInstallDirs)

set(KELDAX_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/keldax-sample)
file(RELATIVE_PATH keldax_bin_to_driver /${CMAKE_INSTALL_BINDIR} /${KELDAX_PRIVATE_LIBDIR})
set_target_properties(keldax_sample keldaxctl PROPERTIES INSTALL_RPATH "$ORIGIN/${keldax_bin_to_driver}")

install(TARGETS keldax_sample keldaxctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS keldax LIBRARY DESTINATION ${KELDAX_PRIVATE_LIBDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/keldax-sample.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/keldax-sample.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldax-sample)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KELDAX Sample developers <keldax-sample@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test utility for KELDAX digital I/O cards")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The summary above comes first; CPack indents these lines as Debian wants.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "keldax_sample is a window for reading and writing the registers of digital\n"
  "I/O cards, detecting their change-of-state interrupts and running pulse-train\n"
  "tests; keldaxctl does the same from the command line.\n"
  "\n"
  "The package brings libkeldax.so, a driver library with simulated cards, in a\n"
  "private directory; a driver library for real cards takes its place through\n"
  "LD_LIBRARY_PATH.")
# The Qt libraries come from dpkg-shlibdeps; Qt loads its platform plugins
# (the window's display) at run time, which no linker sees.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)

include(CPack)
