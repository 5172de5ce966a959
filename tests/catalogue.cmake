# The image catalogue: registry reader, crawl and image table, the sample
# prefix, and glintrove-cli list and export run from outside.
add_executable(catalogue_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/wine/SDregEditTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/wine/MAinModuleTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/wine/SamplePrefixTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/cli/ListCommandTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/cli/ExportCommandTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_catalogue glintrove_test_support glintrove_sampleprefix
                      PNG::PNG GTest::gtest_main)
target_compile_definitions(catalogue_tests PRIVATE GLINTROVE_CLI="$<TARGET_FILE:glintrove-cli>")
add_dependencies(catalogue_tests glintrove-cli)
glintrove_warnings(catalogue_tests)
# A folder a part of the catalogue; shared test headers are included by bare name.
foreach(part wine firefox chromium bytes encoding search cli)
  target_include_directories(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/${part})
endforeach()
gtest_discover_tests(catalogue_tests PROPERTIES ENVIRONMENT "${GLINTROVE_TEST_ENV}")
# The cache index reader, on the sample cache and on indexes the fixture writes.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/wine/UrlCacheIndexTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_urlcachefixture)
target_compile_definitions(catalogue_tests PRIVATE GLINTROVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The Firefox cache2 entry reader, on the sample caches and on entries the fixture writes.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/firefox/FirefoxCacheEntryTest.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/firefox/FirefoxSampleCacheTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_firefoxfixture)
# The Chromium Simple Cache reader, on the sample cache and on files the fixture writes.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/ChromiumResponseInfoTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/SimpleCacheTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/SimpleCacheIndexTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_simplecachefixture)
# The entry files the search reads, their first and last KiB read at once.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/bytes/BufferedEntryFileTest.cpp)
# Undoing Content-Encoding, on bodies the encoder fixture compresses and on the sample caches.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/encoding/ContentDecodingTest.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/encoding/ContentDecodingSampleTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_contentencoder)
# Ruling compressed bodies out from their first bytes, against zlib's and zstd's own encoders and decoders.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/encoding/CompressedStartTest.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(catalogue_tests PRIVATE ZLIB::ZLIB PkgConfig::ZSTD)
# Finding the browser caches of a home folder, on fixture homes and the sample home.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/HomeCachesTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/firefox/FirefoxProfilesTest.cpp)
# Searching browser caches: fixtures, the shared samples, names from addresses, folders the user names.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/BrowserCacheSearchTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/BrowserSampleTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/PictureKindsSampleTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/AddressNamesTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/CacheFolderTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/cli/BrowserCommandTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_picture glintrove_pngfixture)
# The Chromium blockfile cache reader, on the sample cache and on caches the fixture writes.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/BlockfileCacheTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/bytes/WindowedByteSourceTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/BlockfileDamageTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/BlockfileSampleCacheTest.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/BlockfileTestCache.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_blockfilefixture)
# The Chromium SQLite cache reader, on the sample cache and on folders the fixture writes.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/SqliteCacheTest.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/chromium/SqliteBodyTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_sqlitefixture)
# What a search tells of the parts of a cache it could not read, and which
# bodies are whole responses, over every browser format.
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/SearchWarningTest.cpp
                                      ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/WholeBodyTest.cpp)
# A machine without the libraries loaded when first needed: stand-ins under
# their sonames that hold none of their functions, put first on the path.
set(GLINTROVE_SYMBOL_LESS_DIR ${CMAKE_CURRENT_BINARY_DIR}/symbol-less-libraries)
foreach(stand_in sqlite3.0 brotlidec.1 zstd.1 png16.16 jpeg.62 gif.7 webp.7 webpdemux.2 avif.15 rsvg-2.2)
  string(REPLACE "." ";" parts ${stand_in})
  list(GET parts 0 name)
  list(GET parts 1 soversion)
  add_library(symbol_less_${name} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/support/SymbolLessLibrary.c)
  set_target_properties(symbol_less_${name} PROPERTIES OUTPUT_NAME ${name} SOVERSION ${soversion}
                        LIBRARY_OUTPUT_DIRECTORY ${GLINTROVE_SYMBOL_LESS_DIR})
  add_dependencies(catalogue_tests symbol_less_${name})
endforeach()
target_sources(catalogue_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/catalogue/search/MissingLibraryTest.cpp)
target_link_libraries(catalogue_tests PRIVATE glintrove_platform_loading)
target_compile_definitions(catalogue_tests PRIVATE GLINTROVE_SYMBOL_LESS_LIBRARIES="${GLINTROVE_SYMBOL_LESS_DIR}")
