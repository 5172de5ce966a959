# bench_gallery: the thumbnails of a gallery over a 20,000-entry Firefox cache's
# 500 pictures of every kind, made through the program's ThumbnailQueue,
# against decoding each picture once at full size on one thread; the memory
# the thumbnails hold and the gallery's peak. With the window program, the
# window's longest wait for input while a gallery fills.
add_executable(bench_gallery
  ${CMAKE_CURRENT_SOURCE_DIR}/gallery/GalleryBench.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gallery/GalleryFixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gallery/GalleryRun.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/gallery/ReferenceDecode.cpp)
target_link_libraries(bench_gallery PRIVATE glintrove_catalogue_thumbnails glintrove_picture_thumbnail glintrove_catalogue
                      glintrove_picture glintrove_platform glintrove_bench_pictures glintrove_bench_webcache)
if(GLINTROVE_GUI)
  # The window's figure (GalleryWindowWait.h): the gallery window itself, headless.
  target_sources(bench_gallery PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gallery/GalleryWindowWait.cpp)
  target_compile_definitions(bench_gallery PRIVATE GLINTROVE_BENCH_GUI)
  target_link_libraries(bench_gallery PRIVATE glintrove_ui_gallery)
endif()
glintrove_warnings(bench_gallery)
