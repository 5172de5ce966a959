# bench_browser: the search of Firefox and Simple Cache folders against a
# plain open-and-read loop (whole processes), `caches` against find(1), the
# preview of an entry against that of the PNG as a file, and the peak memory
# of a search at two cache sizes.
add_executable(bench_browser
  ${CMAKE_CURRENT_SOURCE_DIR}/browser/BrowserBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/browser/BrowserFixtures.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/browser/ChildModes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/browser/EntryPreviewTiming.cpp)
target_include_directories(bench_browser PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(bench_browser PRIVATE glintrove_entry_preview glintrove_catalogue glintrove_picture glintrove_platform
                      glintrove_bench_webcache glintrove_simplecachefixture
                      glintrove_sampleprefix glintrove_pngfixture)
target_compile_definitions(bench_browser PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(bench_browser glintrove-cli)
glintrove_warnings(bench_browser)
