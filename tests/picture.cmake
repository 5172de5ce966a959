# The decoders of every kind of picture, on the shared sample (skipped where it
# is absent) and on damaged and hostile pictures of each kind.
add_executable(picture_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/SampleReference.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/PictureSniffTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/JpegDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/JpegRefusalTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/GifDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/WebpDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/AvifDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/SvgDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/SvgHelperTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/IconSampleTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/BmpDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/IcoDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/ThumbnailTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/ThumbnailThreadTest.cpp)
target_include_directories(picture_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/picture)
# libwebp's encoder makes the thumbnails' lossless WebP.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PICTURE_TESTS_WEBP REQUIRED IMPORTED_TARGET libwebp)
target_link_libraries(picture_tests PRIVATE glintrove_picture glintrove_test_support PNG::PNG PkgConfig::PICTURE_TESTS_WEBP
                      GTest::gtest_main)
target_compile_definitions(picture_tests PRIVATE GLINTROVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
glintrove_warnings(picture_tests)
gtest_discover_tests(picture_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
