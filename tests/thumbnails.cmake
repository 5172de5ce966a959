# Thumbnails of the image table's records: the background queue and the
# tooltip's cache with stand-in Makers, and the real thing on fixture caches.
add_executable(thumbnail_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/thumbnails/QueueProbe.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/thumbnails/ThumbnailQueueTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/thumbnails/ThumbnailCacheTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/thumbnails/RecordThumbnailTest.cpp)
target_link_libraries(thumbnail_tests PRIVATE glintrove_catalogue_thumbnails glintrove_test_support
                      glintrove_firefoxfixture glintrove_pngfixture GTest::gtest_main)
glintrove_warnings(thumbnail_tests)
gtest_discover_tests(thumbnail_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
