# The instructions of a whole `glintrove-cli list` of the sample prefix
# (callgrind), against a C++ program that prints one line.
add_executable(bench_one_line ${CMAKE_CURRENT_SOURCE_DIR}/startup/OneLine.cpp)
add_executable(bench_startup ${CMAKE_CURRENT_SOURCE_DIR}/startup/StartupBench.cpp)
target_link_libraries(bench_startup PRIVATE glintrove_sampleprefix)
target_compile_definitions(bench_startup PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>"
                           GLINTROVE_ONE_LINE="$<TARGET_FILE:bench_one_line>"
                           GLINTROVE_MULTIARCH="${CMAKE_LIBRARY_ARCHITECTURE}")
add_dependencies(bench_startup glintrove-cli bench_one_line)
glintrove_warnings(bench_startup)
target_include_directories(bench_startup PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
