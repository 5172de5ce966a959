# The platform layer: registry, Windows paths, folder and file lists, file copy.
add_executable(platform_tests
  platform/WineRegistryFileTest.cpp
  platform/WineRegistryParserTest.cpp
  platform/RegistryTest.cpp
  platform/WinePathsTest.cpp
  platform/ListsTest.cpp
  platform/FileCopyTest.cpp)
target_link_libraries(platform_tests PRIVATE glintrove_platform glintrove_test_support GTest::gtest_main)
glintrove_warnings(platform_tests)
gtest_discover_tests(platform_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
