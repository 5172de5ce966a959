# fuzz_blockfile: libFuzzer over the Chromium blockfile cache reader, its
# files in memory. Its seeds in fuzz/seeds/blockfile/ come from
# fuzz_blockfile_seeds (run it with that folder to write them again after the
# fixture writer changes).
add_executable(fuzz_blockfile ${CMAKE_CURRENT_SOURCE_DIR}/BlockfileFuzzer.cpp)
target_link_libraries(fuzz_blockfile PRIVATE glintrove_catalogue)
target_compile_options(fuzz_blockfile PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_blockfile PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_blockfile)

add_executable(fuzz_blockfile_seeds ${CMAKE_CURRENT_SOURCE_DIR}/BlockfileSeeds.cpp)
target_link_libraries(fuzz_blockfile_seeds PRIVATE glintrove_blockfilefixture)
glintrove_warnings(fuzz_blockfile_seeds)
