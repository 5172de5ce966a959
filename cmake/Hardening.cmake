# The hardening Debian builds its packages with (dpkg-buildflags, with
# bindnow as hardening=+all adds it): a stack protector, fortified libc calls,
# format strings checked, and read-only relocations resolved at start-up.
# Applied to every target, so that the tests run the code as it ships.
option(GLINTROVE_HARDENING "Build with Debian's hardening flags" ON)

# The fuzz build has sanitizers of its own, which fortified calls would hide
# faults from.
if(GLINTROVE_HARDENING AND NOT GLINTROVE_FUZZ
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # Fortified calls need the optimiser; at -O0 glibc warns and does nothing.
  # Undefining first keeps a compiler that already sets a level from warning
  # about the redefinition.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
