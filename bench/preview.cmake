# bench_preview: the whole preview (file to painted box) against a bare
# png_read_png of the same file with the same transforms, in time and, under
# callgrind when valgrind is installed, in instructions; and the peak memory
# of glintrove-cli preview.
add_executable(bench_preview ${CMAKE_CURRENT_SOURCE_DIR}/preview/PreviewBench.cpp)
target_link_libraries(bench_preview PRIVATE glintrove_picture glintrove_platform glintrove_pngfixture glintrove_sampleprefix
                      PNG::PNG)
target_compile_definitions(bench_preview PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(bench_preview glintrove-cli)
glintrove_warnings(bench_preview)
target_include_directories(bench_preview PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
