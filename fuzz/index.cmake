# fuzz_index: libFuzzer over the cache index reader. Its seeds in
# fuzz/seeds/index/ come from fuzz_index_seeds (run it with that folder to
# write them again after the fixture writer changes).
add_executable(fuzz_index ${CMAKE_CURRENT_SOURCE_DIR}/IndexFuzzer.cpp)
target_link_libraries(fuzz_index PRIVATE glintrove_catalogue)
target_compile_options(fuzz_index PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_index PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_index)

add_executable(fuzz_index_seeds ${CMAKE_CURRENT_SOURCE_DIR}/IndexSeeds.cpp)
target_link_libraries(fuzz_index_seeds PRIVATE glintrove_urlcachefixture)
glintrove_warnings(fuzz_index_seeds)
