# fuzz_sqlite: libFuzzer over the Chromium SQLite cache reader (body layouts
# from memory, whole shard files through SQLite). Its seeds in
# fuzz/seeds/sqlite/ come from fuzz_sqlite_seeds (run it with that folder to
# write them again after the fixture writer changes).
add_executable(fuzz_sqlite ${CMAKE_CURRENT_SOURCE_DIR}/SqliteFuzzer.cpp)
target_link_libraries(fuzz_sqlite PRIVATE glintrove_catalogue)
target_compile_options(fuzz_sqlite PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_sqlite PRIVATE -fsanitize=fuzzer)
glintrove_warnings(fuzz_sqlite)

add_executable(fuzz_sqlite_seeds ${CMAKE_CURRENT_SOURCE_DIR}/SqliteSeeds.cpp)
target_link_libraries(fuzz_sqlite_seeds PRIVATE glintrove_sqlitefixture)
glintrove_warnings(fuzz_sqlite_seeds)
