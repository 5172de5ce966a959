# Resample against Qt's smooth scaling and the pixel-by-pixel loop.
add_executable(bench_resample ${CMAKE_CURRENT_LIST_DIR}/resample/ResampleBench.cpp)
target_link_libraries(bench_resample PRIVATE glintrove_picture glintrove_platform Qt6::Gui)
glintrove_warnings(bench_resample)
