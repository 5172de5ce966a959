# glintrove-cli list --cache over Chromium's blockfile and SQLite caches,
# against plain readers of the same files, as whole processes; and the
# search's peak memory at two cache sizes.
add_executable(bench_stored
  ${CMAKE_CURRENT_SOURCE_DIR}/stored/StoredBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stored/StoredCacheMix.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/stored/StoredReferences.cpp)
target_include_directories(bench_stored PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(bench_stored PRIVATE glintrove_sampleprefix glintrove_blockfilefixture glintrove_sqlitefixture
                                           glintrove_contentencoder glintrove_pngfixture SQLite::SQLite3)
target_compile_definitions(bench_stored PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(bench_stored glintrove-cli)
glintrove_warnings(bench_stored)
