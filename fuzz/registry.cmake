# fuzz_registry: libFuzzer over the registry file parser, streamed and whole,
# and over the query path (RegOpenKeyA, RegQueryValueExA) on the same bytes.
add_executable(fuzz_registry ${CMAKE_CURRENT_SOURCE_DIR}/RegistryFuzzer.cpp)
target_link_libraries(fuzz_registry PRIVATE glintrove_platform)
target_compile_options(fuzz_registry PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_registry PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_registry)
