# glintrove-cli names its version (help2man builds its manual page from it),
# and the Debian package passes lintian with no error and no warning, and with
# no hardening tag even among the pedantic ones.
add_test(NAME cli_version COMMAND glintrove-cli --version)
string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
set_tests_properties(cli_version PROPERTIES PASS_REGULAR_EXPRESSION "^glintrove-cli ${version_pattern}\n$")

# The package is the window program's (resources/ sets it up).
find_program(GLINTROVE_LINTIAN lintian)
if(GLINTROVE_LINTIAN AND GLINTROVE_GUI)
  # Packs the finished build as `cpack -G DEB` does, into a folder of its own.
  set(package_dir ${CMAKE_BINARY_DIR}/package-check)
  add_test(NAME package_lintian
           COMMAND sh -c "rm -rf \"$1\" && ${CMAKE_CPACK_COMMAND} -G DEB -B \"$1\" --config \"$2\" >/dev/null || exit 1; out=$(${GLINTROVE_LINTIAN} --info --pedantic --fail-on error,warning \"$1\"/glintrove_*.deb); status=$?; printf '%s\\n' \"$out\"; [ $status -eq 0 ] && ! printf '%s\\n' \"$out\" | grep -q hardening-no-"
                   lintian ${package_dir} ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
  set_tests_properties(package_lintian PROPERTIES TIMEOUT 300)
endif()
