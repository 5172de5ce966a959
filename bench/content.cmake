# The search by content against a plain readdir-and-read loop.
add_executable(bench_content ${CMAKE_CURRENT_SOURCE_DIR}/content/ContentSearchBench.cpp)
target_include_directories(bench_content PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(bench_content PRIVATE glintrove_catalogue glintrove_sampleprefix)
glintrove_warnings(bench_content)
