# bench_pictures: the preview's decoder of each kind beside PNG against its
# library's own bare decode of the same bytes, in time and in peak memory. The
# libraries (through glintrove_bench_pictures) are linked in the benches only, to
# make the pictures and be the references; the preview still loads them as ever.
add_executable(bench_pictures
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/PicturesBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pictures/BareDecoders.cpp)
target_include_directories(bench_pictures PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(bench_pictures PRIVATE glintrove_picture glintrove_platform glintrove_bench_pictures)
glintrove_warnings(bench_pictures)
