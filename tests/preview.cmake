# The PNG preview: loader, command-line preview, PngSuite conformance.
# The loader's tests compare with Qt's reading of the same files: without the
# window program only glintrove-cli preview is tested.
add_executable(preview_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/Support.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/preview/PreviewCommandTest.cpp)
target_link_libraries(preview_tests PRIVATE glintrove_picture glintrove_pngfixture glintrove_test_support PNG::PNG)
if(GLINTROVE_GUI)
  target_sources(preview_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/preview/main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/preview/LoadPngPreviewTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/preview/PngSuiteTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/preview/PreviewInputTest.cpp)
  target_link_libraries(preview_tests PRIVATE glintrove_platform_qt Qt6::Gui GTest::gtest)
else()
  target_link_libraries(preview_tests PRIVATE GTest::gtest_main)
endif()
target_compile_definitions(preview_tests PRIVATE
  GLINTROVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(preview_tests glintrove-cli)
glintrove_warnings(preview_tests)
gtest_discover_tests(preview_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
