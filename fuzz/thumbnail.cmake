# fuzz_thumbnail: libFuzzer over the making of a thumbnail (kind told by
# content, headers, decode, halving, resampling) with the gallery's box.
add_executable(fuzz_thumbnail ${CMAKE_CURRENT_SOURCE_DIR}/ThumbnailFuzzer.cpp)
target_link_libraries(fuzz_thumbnail PRIVATE glintrove_picture glintrove_platform)
target_compile_options(fuzz_thumbnail PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_thumbnail PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_thumbnail)
