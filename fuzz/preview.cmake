# fuzz_preview: libFuzzer over the whole preview path (decode, bitmap, box).
# The libraries it links must themselves be built with
# -fsanitize=fuzzer-no-link,address,undefined; fuzz/run.sh configures that.
add_executable(fuzz_preview ${CMAKE_CURRENT_SOURCE_DIR}/PreviewFuzzer.cpp)
target_link_libraries(fuzz_preview PRIVATE glintrove_picture glintrove_platform)
target_compile_options(fuzz_preview PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_preview PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_preview)
