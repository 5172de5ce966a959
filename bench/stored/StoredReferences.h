#pragma once
// The plain programs the stored-cache searches are measured against, run in
// a process of their own (the bench runs itself with a reference option):
// reading every file of a cache folder once from end to end, and reading
// every row of an SQLite cache's shards with nothing but SQLite.

#include <cstdint>
#include <optional>
#include <string>

namespace storedbench {

// Reads each regular file in folder from its first byte to its last, once.
// The bytes read; no value when the folder or a file cannot be read.
std::optional<std::uint64_t> ReadEveryFile(const std::string& folder);

// The positioned reads a blockfile search cannot do without, alone: for
// each of `entries` entries, an entry block and a response record in
// data_1, a rankings node in data_0 and the first 4 KiB of a body in
// data_3, each at a place drawn at random (from a fixed seed) within its
// file. The reads done; no value when a file cannot be read.
std::optional<std::uint64_t> ReadScattered(const std::string& folder, int entries);

// Opens each shard sqldb0, sqldb1, ... of the SQLite cache in folder
// read-only and immutable, and reads every row's key, response record and
// the first blob of its body. The rows read; no value on failure.
std::optional<std::uint64_t> ReadSqliteRows(const std::string& folder);

} // namespace storedbench
