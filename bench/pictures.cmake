# bench_pictures: the preview's decoder of each kind beside PNG against its
# library's own bare decode of the same bytes, in time and in peak memory. The
# libraries are linked here, in the bench only, to make the pictures and to
# be the references; the preview still loads them as it always does.
find_package(PkgConfig REQUIRED)
find_package(GIF 5 REQUIRED)
pkg_check_modules(BENCH_PICTURES REQUIRED IMPORTED_TARGET libjpeg libwebp libavif librsvg-2.0 cairo gdk-pixbuf-2.0)
add_executable(bench_pictures
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/PicturesBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/BareDecoders.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/DecodeTiming.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/HandMadeFiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/LibraryEncoders.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/PeakMemory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/PhotoPixels.cpp)
target_include_directories(bench_pictures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(bench_pictures PRIVATE glintrove_picture glintrove_platform glintrove_pngfixture
                      glintrove_sampleprefix PkgConfig::BENCH_PICTURES GIF::GIF)
glintrove_warnings(bench_pictures)
