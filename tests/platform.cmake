# The platform layer: registry, Windows paths, folder and file lists, case
# folding, opening and replacing files, file copy, cleanup on interrupt.
add_executable(platform_tests
  platform/WineRegistryFileTest.cpp
  platform/WineRegistryParserTest.cpp
  platform/RegistryTest.cpp
  platform/WinePathsTest.cpp
  platform/ListsTest.cpp
  platform/RegularFileTest.cpp
  platform/FileReplacementTest.cpp
  platform/FileCopyTest.cpp
  platform/InterruptCleanupTest.cpp
  platform/InterruptedExportTest.cpp
  platform/CaseFoldTest.cpp)
target_link_libraries(platform_tests PRIVATE glintrove_platform glintrove_test_support GTest::gtest_main)
target_compile_definitions(platform_tests PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(platform_tests glintrove-cli)
glintrove_warnings(platform_tests)
gtest_discover_tests(platform_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
