# The drawing surface, the picture box and cDIBSection.
add_executable(dib_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/dib/DrawingSurfaceTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dib/PictureBoxTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/dib/cDIBSectionTest.cpp)
target_link_libraries(dib_tests PRIVATE glintrove_picture glintrove_platform_qt Qt6::Gui GTest::gtest_main)
glintrove_warnings(dib_tests)
gtest_discover_tests(dib_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
