# The PNG preview: loader, command-line preview, PngSuite conformance.
add_executable(preview_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/Support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/LoadPngPreviewTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/PngSuiteTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/PreviewCommandTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/PreviewInputTest.cpp)
target_link_libraries(preview_tests PRIVATE glintrove_picture glintrove_platform_qt glintrove_pngfixture glintrove_test_support
                      PNG::PNG Qt6::Gui GTest::gtest)
target_compile_definitions(preview_tests PRIVATE
  GLINTROVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(preview_tests glintrove-cli)
glintrove_warnings(preview_tests)
gtest_discover_tests(preview_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
