# Writes MAP, the version script of a driver library: it exports the
# functions of NAMES (one a line) and EXTRA (more globals, blank-separated);
# everything else, library templates included, stays inside.
#   cmake -DNAMES=file -DEXTRA="..." -DMAP=file -P keldax_exports_map.cmake
file(STRINGS "${NAMES}" names)
separate_arguments(extra UNIX_COMMAND "${EXTRA}")
list(APPEND names ${extra})
list(JOIN names "; " globals)
file(WRITE "${MAP}" "/* Written by the build from driver/keldax_functions.h: the driver functions, then the library's own. */\n"
  "{\n  global:\n    ${globals};\n  local: *;\n};\n")
