# The drawing surface, the picture box and cDIBSection.
file(GLOB dib_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dib/*.cpp)
add_executable(dib_tests ${dib_test_sources})
target_link_libraries(dib_tests PRIVATE glintrove_picture glintrove_platform_qt Qt6::Gui GTest::gtest_main)
glintrove_warnings(dib_tests)
gtest_discover_tests(dib_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
