# The embedded pictures, and the desktop files where their validators exist.
add_executable(resources_test ${CMAKE_CURRENT_LIST_DIR}/resources/ResourcesTest.cpp)
target_link_libraries(resources_test PRIVATE glintrove_resources Qt6::Gui GTest::gtest)
glintrove_warnings(resources_test)
gtest_discover_tests(resources_test PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")

find_program(GLINTROVE_APPSTREAMCLI appstreamcli)
if(GLINTROVE_APPSTREAMCLI)
  add_test(NAME resources_metainfo_valid
           COMMAND ${GLINTROVE_APPSTREAMCLI} validate --no-net
                   ${PROJECT_SOURCE_DIR}/resources/io.github.glintrove.Glintrove.metainfo.xml)
endif()
find_program(GLINTROVE_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(GLINTROVE_DESKTOP_FILE_VALIDATE)
  add_test(NAME resources_desktop_entry_valid
           COMMAND ${GLINTROVE_DESKTOP_FILE_VALIDATE}
                   ${PROJECT_SOURCE_DIR}/resources/io.github.glintrove.Glintrove.desktop)
endif()
