# The windows (driven headless through their real widgets), the Qt services
# and the export.
add_executable(ui_tests
  ${CMAKE_CURRENT_LIST_DIR}/ui/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/MainFormTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/PreviewTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/ExportTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/InfoFormTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/FitFontTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/QtServicesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/CacheMenuTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/PicturesMenuTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/gallery/GalleryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/gallery/ToolTipPictureTest.cpp)
target_include_directories(ui_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ui ${CMAKE_CURRENT_LIST_DIR}/ui/gallery)
target_link_libraries(ui_tests PRIVATE glintrove_ui glintrove_test_support glintrove_pngfixture
                      glintrove_urlcachefixture glintrove_firefoxfixture glintrove_simplecachefixture Qt6::Test
                      GTest::gtest)
if(TARGET glintrove_resources)
  target_link_libraries(ui_tests PRIVATE glintrove_resources)
endif()
target_compile_definitions(ui_tests PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(ui_tests glintrove-cli)
glintrove_warnings(ui_tests)
gtest_discover_tests(ui_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
