# bench_registry: one value read from a 256 MiB user.reg through the registry
# calls, against a plain read(2) of the same file; time, rate and peak memory.
add_executable(bench_registry ${CMAKE_CURRENT_SOURCE_DIR}/registry/RegistryBench.cpp)
target_link_libraries(bench_registry PRIVATE glintrove_platform)
glintrove_warnings(bench_registry)
