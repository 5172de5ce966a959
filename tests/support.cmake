# Fixtures shared by tests: temporary folders, environment variables, Wine
# prefixes, a registry that records its calls, and running a program.
add_library(glintrove_test_support STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/TempDir.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/ScopedEnv.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/CountingRegistry.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/WinePrefixFixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/ProgramRun.cpp)
target_include_directories(glintrove_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(glintrove_test_support PUBLIC glintrove_platform glintrove_sampleprefix)
glintrove_warnings(glintrove_test_support)
