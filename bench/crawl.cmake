# The crawl against find(1) over the same fixture folders.
add_executable(bench_crawl ${CMAKE_CURRENT_SOURCE_DIR}/crawl/CrawlBench.cpp)
target_link_libraries(bench_crawl PRIVATE glintrove_catalogue glintrove_sampleprefix)
glintrove_warnings(bench_crawl)
