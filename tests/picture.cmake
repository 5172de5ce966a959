# The decoders of every kind of picture, on the shared sample (skipped where it
# is absent) and on damaged and hostile pictures of each kind.
add_executable(picture_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/sample/SampleReference.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/kinds/PictureSniffTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/jpeg/JpegDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/jpeg/JpegRefusalTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/gif/GifDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/webp/WebpDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/avif/AvifDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/svg/SvgDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/svg/SvgHelperTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/icons/IconSampleTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/icons/BmpDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/icons/IcoDecoderTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/thumbnail/ThumbnailTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/picture/thumbnail/ThumbnailThreadTest.cpp)
# A folder a room of picture/; their headers are included by bare name.
foreach(room sample kinds jpeg gif webp avif svg icons thumbnail)
  target_include_directories(picture_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/picture/${room})
endforeach()
# libwebp's encoder makes the thumbnails' lossless WebP.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PICTURE_TESTS_WEBP REQUIRED IMPORTED_TARGET libwebp)
target_link_libraries(picture_tests PRIVATE glintrove_picture glintrove_test_support PNG::PNG PkgConfig::PICTURE_TESTS_WEBP
                      GTest::gtest_main)
target_compile_definitions(picture_tests PRIVATE GLINTROVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
glintrove_warnings(picture_tests)
gtest_discover_tests(picture_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
