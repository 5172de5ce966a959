# fuzz_decode: libFuzzer over Content-Encoding decoding. Its seeds in
# fuzz/seeds/decode/ come from fuzz_decode_seeds (run it with that folder to
# write them again after the encoder fixture changes).
add_executable(fuzz_decode ${CMAKE_CURRENT_SOURCE_DIR}/DecodeFuzzer.cpp)
target_link_libraries(fuzz_decode PRIVATE glintrove_catalogue)
target_compile_options(fuzz_decode PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_decode PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_decode)

add_executable(fuzz_decode_seeds ${CMAKE_CURRENT_SOURCE_DIR}/DecodeSeeds.cpp)
target_link_libraries(fuzz_decode_seeds PRIVATE glintrove_contentencoder)
glintrove_warnings(fuzz_decode_seeds)
