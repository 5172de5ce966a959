#pragma once
// Reader for the index of Chromium's Simple Cache, `index-dir/the-real-index`
// in the cache folder: a pickle (u32 payload size, u32 CRC) holding a header
// {u64 magic, u32 version, u64 entry count, u64 cache size, u32 reason (from
// version 7)} and then, per entry, {u64 entry hash, i64 last used (Chromium
// time, whole seconds), u64 size}. The browser rewrites it now and then, so it
// may lag behind the entry files; it is never needed to list them.

#include "ByteSource.h"

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>

// Calls visit(hash, last use in microseconds since 1970-01-01 UTC) for each
// entry with a usable time, in file order, reading the index from `index` a
// few dozen KiB at a time: what ParseSimpleCacheIndex reads, without the
// whole file in memory.
void ForEachSimpleCacheIndexEntry(const ByteSource& index,
                                  const std::function<void(std::uint64_t hash, std::int64_t micros)>& visit);

// Entry hash (as in the entry's file name) -> last use, microseconds since
// 1970-01-01 UTC. Entries without a usable time are left out. A file that is
// not an index of a known version (6 to 9) gives an empty map; one cut short
// or whose count lies gives the entries that are wholly there. The CRC is not
// checked: a time is only used to order entries. Linear in the bytes; the
// count read never sizes an allocation.
std::unordered_map<std::uint64_t, std::int64_t> ParseSimpleCacheIndex(std::span<const unsigned char> bytes);
