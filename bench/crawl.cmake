# glintrove-cli list against find(1) over the same fixture folders, both as
# whole processes.
add_executable(bench_crawl ${CMAKE_CURRENT_SOURCE_DIR}/crawl/CrawlBench.cpp)
target_link_libraries(bench_crawl PRIVATE glintrove_sampleprefix)
target_compile_definitions(bench_crawl PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(bench_crawl glintrove-cli)
glintrove_warnings(bench_crawl)
target_include_directories(bench_crawl PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
