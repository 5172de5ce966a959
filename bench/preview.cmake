# bench_preview: the whole preview (file to painted box) against a bare
# png_read_png of the same file with the same transforms.
add_executable(bench_preview ${CMAKE_CURRENT_SOURCE_DIR}/preview/PreviewBench.cpp)
target_link_libraries(bench_preview PRIVATE glintrove_picture glintrove_platform glintrove_pngfixture PNG::PNG)
glintrove_warnings(bench_preview)
