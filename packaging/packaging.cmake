# Installation and the two Debian packages. Every install() names a
# component, and each component is one package:
#   cli    -> keldaxctl:     the command line, our driver library, keldax-sim
#                            and what they need (Qt Core only), for headless
#                            rigs;
#   window -> keldax-sample: the window, its desktop entry and icon; it
#                            depends on keldaxctl for the driver library;
#   gpio   -> keldax-gpio:   the driver library for the kernel's GPIO chips
#                            (gpio/) and its manual page;
#   comedi -> keldax-comedi: the driver library for comedi's digital I/O
#                            cards (comedi/) and its manual page.
# Both programs go to bin/, without a RUNPATH: they load the system's
# libkeldax.so. Our driver library goes to a private directory and is
# offered as the system's libkeldax.so through update-alternatives at the
# lowest priority, as Debian offers its reference BLAS: a driver package for
# real cards registers its own library with a higher priority (or ships
# libkeldax.so in a directory the loader searches first) and takes over
# without touching this package.
# keldax-sim works on our simulated bank itself, whichever driver answers
# the programs: it loads our library from the private directory by its path,
# as keldax-record and keldax-replay load theirs.

install(TARGETS keldaxctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS keldax_sim_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS keldax_replay_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS keldax LIBRARY DESTINATION ${KELDAX_PRIVATE_LIBDIR} COMPONENT cli)
# The keeper of a shared bank, which the library starts from its own folder.
install(TARGETS keldax_keeper RUNTIME DESTINATION ${KELDAX_PRIVATE_LIBDIR} COMPONENT cli)
set(KELDAX_GPIO_LIBDIR ${KELDAX_SYSTEM_LIBDIR}/keldax-gpio)
install(TARGETS keldax_gpio LIBRARY DESTINATION ${KELDAX_GPIO_LIBDIR} COMPONENT gpio)
# The chips' keeper, which that library starts from its own folder.
install(TARGETS keldax_gpio_keeper RUNTIME DESTINATION ${KELDAX_GPIO_LIBDIR} COMPONENT gpio)
install(TARGETS keldax_comedi LIBRARY DESTINATION ${KELDAX_SYSTEM_LIBDIR}/keldax-comedi COMPONENT comedi)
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

# Every page in packaging/ (commands in section 1, file formats in 5, the
# GPIO driver library in 7) goes to the command-line package but the
# window's and the GPIO library's own, so a new page only has to be dropped
# in here.
file(GLOB keldax_man_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.1 ${CMAKE_CURRENT_LIST_DIR}/*.5
     ${CMAKE_CURRENT_LIST_DIR}/*.7)
foreach(page ${keldax_man_pages})
  keldax_gzip(${page} compressed)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  set(component cli)
  if(name STREQUAL "keldax_sample.1")
    set(component window)
  elseif(name STREQUAL "keldax-gpio.7")
    set(component gpio)
  elseif(name STREQUAL "keldax-comedi.7")
    set(component comedi)
  endif()
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()

# The changelog's latest entry names the version the packages carry.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog keldax_changelog_top LIMIT_COUNT 1)
if(NOT keldax_changelog_top MATCHES "^keldax-sample \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the latest entry must be version ${PROJECT_VERSION}, "
                      "the project's: ${keldax_changelog_top}")
endif()
keldax_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog keldax_changelog_gz)
foreach(package_component keldaxctl:cli keldax-sample:window keldax-gpio:gpio keldax-comedi:comedi)
  string(REPLACE ":" ";" pair ${package_component})
  list(GET pair 0 package)
  list(GET pair 1 component)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${keldax_changelog_gz}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window gpio comedi)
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
set(CPACK_DEBIAN_GPIO_PACKAGE_NAME keldax-gpio)
set(CPACK_DEBIAN_COMEDI_PACKAGE_NAME keldax-comedi)

# The maintainer scripts that register and withdraw our driver library.
set(KELDAX_DRIVER_LINK ${CPACK_PACKAGING_INSTALL_PREFIX}/${KELDAX_SYSTEM_LIBDIR}/libkeldax.so)
set(KELDAX_DRIVER_ALTERNATIVE libkeldax.so)
if(CMAKE_LIBRARY_ARCHITECTURE)
  string(APPEND KELDAX_DRIVER_ALTERNATIVE -${CMAKE_LIBRARY_ARCHITECTURE})
endif()
# Priorities: the simulated cards 0, the GPIO library 10 (real lines, but
# no vendor's card driver), the comedi library 20 (a machine with both has
# installed it for its comedi cards), a vendor's driver 50 or more.
foreach(package_priority cli:keldax-sample:0 gpio:keldax-gpio:10 comedi:keldax-comedi:20)
  string(REPLACE ":" ";" triple ${package_priority})
  list(GET triple 0 component)
  list(GET triple 1 libdir)
  list(GET triple 2 KELDAX_DRIVER_PRIORITY)
  set(KELDAX_DRIVER_TARGET ${CPACK_PACKAGING_INSTALL_PREFIX}/${KELDAX_SYSTEM_LIBDIR}/${libdir}/libkeldax.so)
  foreach(script postinst prerm)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${script}.in ${CMAKE_BINARY_DIR}/packaging/${component}/${script} @ONLY)
  endforeach()
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA
      ${CMAKE_BINARY_DIR}/packaging/${component}/postinst ${CMAKE_BINARY_DIR}/packaging/${component}/prerm)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line is the summary; CPack indents the rest as Debian wants.
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
  "command-line test utility for KELDAX digital I/O cards\n"
  "keldaxctl lists digital I/O cards, reads and writes their registers,\n"
  "waits for their change-of-state interrupts and runs pulse-train tests,\n"
  "with plain or JSON output. It needs no display.\n"
  "\n"
  "keldax-record records every call a program, or a whole test script, makes\n"
  "to the driver library into a file that the simulated cards replay at a\n"
  "desk; keldax-replay runs the program on that replay and fails when it\n"
  "diverges; keldax-recording summarizes such a file without replaying it.\n"
  "\n"
  "The package brings libkeldax.so, a driver library with simulated cards,\n"
  "offered as the system's driver library through update-alternatives at the\n"
  "lowest priority: a driver library for real cards, installed as usual,\n"
  "takes its place. keldaxctl driver says which one answers.")
string(CONCAT CPACK_DEBIAN_GPIO_DESCRIPTION
  "KELDAX driver library for the kernel's GPIO chips\n"
  "This libkeldax.so shows each GPIO chip of the running kernel (PCI and\n"
  "ISA digital I/O cards, USB GPIO adapters, a board's own GPIO) as a card\n"
  "with change-of-state inputs, so that keldaxctl and keldax_sample read,\n"
  "drive and watch real lines through the kernel's GPIO character device.\n"
  "\n"
  "It is offered as the system's libkeldax.so through update-alternatives\n"
  "above the simulated cards of keldaxctl and below a card vendor's driver.\n"
  "man 7 keldax-gpio tells how lines map to ports and groups.")
string(CONCAT CPACK_DEBIAN_COMEDI_DESCRIPTION
  "KELDAX driver library for comedi's digital I/O cards\n"
  "This libkeldax.so shows each comedi device with digital I/O (most PCI\n"
  "and ISA digital I/O cards the kernel drives) as a card, its channels as\n"
  "ports and 8255 control words, its read commands' scans as change-of-state\n"
  "interrupts, so that keldaxctl and keldax_sample drive and watch them\n"
  "through comedilib.\n"
  "\n"
  "It is offered as the system's libkeldax.so through update-alternatives\n"
  "above the simulated cards of keldaxctl and keldax-gpio, below a card\n"
  "vendor's driver. man 7 keldax-comedi tells how channels map to ports.")
string(CONCAT CPACK_DEBIAN_WINDOW_DESCRIPTION
  "test utility window for KELDAX digital I/O cards\n"
  "keldax_sample is a window for reading and writing the registers of digital\n"
  "I/O cards, detecting their change-of-state interrupts and running\n"
  "pulse-train tests. It uses the driver library of the keldaxctl package,\n"
  "whose keldax-record records a session's driver calls for a replay on the\n"
  "simulated cards.")

# The Qt libraries come from dpkg-shlibdeps. The programs load libkeldax.so
# at run time, which no linker sees: the window's comes with keldaxctl, and
# the exact version below keeps the two packages in step. So does Qt load
# its platform plugins (the window's display).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "keldaxctl (= ${PROJECT_VERSION}), qt6-qpa-plugins")

include(CPack)
