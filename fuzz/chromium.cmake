# fuzz_chromium: libFuzzer over the Chromium Simple Cache readers (entry file,
# response record, index). Its seeds in fuzz/seeds/chromium/ come from
# fuzz_chromium_seeds (run it with that folder to write them again after the
# fixture writer changes).
add_executable(fuzz_chromium ${CMAKE_CURRENT_SOURCE_DIR}/ChromiumFuzzer.cpp)
target_link_libraries(fuzz_chromium PRIVATE glintrove_catalogue)
target_compile_options(fuzz_chromium PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_chromium PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_chromium)

add_executable(fuzz_chromium_seeds ${CMAKE_CURRENT_SOURCE_DIR}/ChromiumSeeds.cpp)
target_link_libraries(fuzz_chromium_seeds PRIVATE glintrove_simplecachefixture)
glintrove_warnings(fuzz_chromium_seeds)
