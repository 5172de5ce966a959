# cDIBSection's resampling, clipboard export, picture import and noise fill,
# with the kernel, clipboard, picture object and random numbers beneath them.
# Without the window program only the tests that need no Qt are built.
add_executable(dibextras_tests
  ${CMAKE_CURRENT_LIST_DIR}/dibextras/InterpolationTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dibextras/RandomNumbersTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dibextras/ResampleTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dibextras/RandomiseBitsTest.cpp)
target_link_libraries(dibextras_tests PRIVATE glintrove_picture)
if(GLINTROVE_GUI)
  target_sources(dibextras_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/dibextras/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dibextras/ClipboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dibextras/CopyToClipboardTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dibextras/CreateFromPictureTest.cpp)
  target_link_libraries(dibextras_tests PRIVATE glintrove_platform_qt Qt6::Gui GTest::gtest)
else()
  target_link_libraries(dibextras_tests PRIVATE GTest::gtest_main)
endif()
glintrove_warnings(dibextras_tests)
gtest_discover_tests(dibextras_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")

# No clipboard service and no QGuiApplication at all (as in glintrove-cli):
# the clipboard must refuse, not crash.
add_executable(dibextras_noapp_tests ${CMAKE_CURRENT_LIST_DIR}/dibextras/NoApplicationTest.cpp)
target_link_libraries(dibextras_noapp_tests PRIVATE glintrove_platform GTest::gtest_main)
glintrove_warnings(dibextras_noapp_tests)
gtest_discover_tests(dibextras_noapp_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
