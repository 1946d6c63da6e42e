# Debian's hardening flags, as dpkg-buildflags gives them, for every build:
# the tests then run the code as it ships, and a fortify check that fires
# fails a test rather than a user's run. _FORTIFY_SOURCE needs optimisation,
# so Debug builds go without it, and so do sanitizer builds, whose
# interceptors already check those calls and would miss the fortified ones.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
if(NOT KELDAX_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
