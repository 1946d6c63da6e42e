# Writes NAMES, the driver functions' names one a line, from
# driver/keldax_functions.h as the C preprocessor reads its list.
#   cmake -DC_COMPILER=cc -DSOURCE_DIR=src -DNAMES=file -P keldax_function_names.cmake
set(expand "${NAMES}.c")
file(WRITE "${expand}" "#include \"driver/keldax_functions.h\"\n"
  "#define KELDAX_NAME(Name, Return, Parameters, Arguments) @Name@\n"
  "KELDAX_FUNCTIONS(KELDAX_NAME)\n")
execute_process(COMMAND "${C_COMPILER}" -E -P "-I${SOURCE_DIR}" "${expand}"
  OUTPUT_VARIABLE expanded RESULT_VARIABLE status)
file(REMOVE "${expand}")
string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" names "${expanded}")
if(NOT status EQUAL 0 OR NOT names)
  message(FATAL_ERROR "no driver functions read from driver/keldax_functions.h")
endif()
list(TRANSFORM names REPLACE "@" "")
list(JOIN names "\n" lines)
file(WRITE "${NAMES}" "${lines}\n")
