# fuzz_firefox: libFuzzer over the Firefox cache2 entry reader. Its seeds in
# fuzz/seeds/firefox/ come from fuzz_firefox_seeds (run it with that folder to
# write them again after the fixture writer changes).
add_executable(fuzz_firefox ${CMAKE_CURRENT_SOURCE_DIR}/FirefoxFuzzer.cpp)
target_link_libraries(fuzz_firefox PRIVATE glintrove_catalogue)
target_compile_options(fuzz_firefox PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_firefox PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_firefox)

add_executable(fuzz_firefox_seeds ${CMAKE_CURRENT_SOURCE_DIR}/FirefoxSeeds.cpp)
target_link_libraries(fuzz_firefox_seeds PRIVATE glintrove_firefoxfixture)
glintrove_warnings(fuzz_firefox_seeds)
