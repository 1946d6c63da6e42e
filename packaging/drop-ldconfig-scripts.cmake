# Run by CPack after it built the packages (CPACK_POST_BUILD_SCRIPTS): takes
# the postinst and postrm scripts CPack generated to call ldconfig out of
# each package. Our library sits in a private directory that ldconfig never
# reads, so the calls only cost time and draw lintian's warning. A script
# that does anything besides calling ldconfig is left alone.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(dropped FALSE)
  foreach(script postinst postrm)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(STRINGS ${path} lines REGEX "[^ \t]")
      list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|[ \t]*set -e|[ \t]*ldconfig|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|fi)[ \t]*$")
      if(lines STREQUAL "")
        file(REMOVE ${path})
        set(dropped TRUE)
      endif()
    endif()
  endforeach()
  if(dropped)
    execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
