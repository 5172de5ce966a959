# What several benchmarks share beside BenchSupport.h: the pictures they make
# (a photo's pixels, the libraries' encoders, SVG, BMP and ICO by hand), two
# pieces of work timed against each other and the peak memory of one; the
# bodies and batched writing of a fixture Firefox cache. The picture
# libraries are linked here, in the benches only; the program still loads
# them as it always does.
find_package(PkgConfig REQUIRED)
find_package(GIF 5 REQUIRED)
pkg_check_modules(BENCH_PICTURES REQUIRED IMPORTED_TARGET libjpeg libwebp libavif librsvg-2.0 cairo gdk-pixbuf-2.0)
add_library(glintrove_bench_pictures STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/DecodeTiming.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/HandMadeFiles.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/LibraryEncoders.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/PeakMemory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/PhotoPixels.cpp)
target_include_directories(glintrove_bench_pictures PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(glintrove_bench_pictures PUBLIC glintrove_pngfixture glintrove_sampleprefix
                      PkgConfig::BENCH_PICTURES GIF::GIF)
glintrove_warnings(glintrove_bench_pictures)
add_library(glintrove_bench_webcache STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/WebCacheBodies.cpp)
target_include_directories(glintrove_bench_webcache PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(glintrove_bench_webcache PUBLIC glintrove_firefoxfixture PRIVATE glintrove_contentencoder)
glintrove_warnings(glintrove_bench_webcache)
