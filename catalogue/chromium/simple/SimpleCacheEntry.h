#pragma once
// Reader for the `<16 hex digits>_0` files of Chromium's Simple Cache, one per
// cached response: a header and the key, the body (stream 1) and its end
// record, then the response record (stream 0), maybe a SHA-256 of the key,
// and a last end record. 64-bit builds pad the header and the end records to
// 24 bytes; some older caches have them 20 bytes long.
//
// The file is outside input that the browser may be writing: only the header,
// the key, the end records and stream 0 are read (a few reads of bounded
// size, never the body), every length is checked against the file, and any
// damage gives no entry and a reason.

#include "ByteSource.h"
#include "WebCacheEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A key or a response record larger than this is taken for damage: real ones
// are a few hundred bytes to a few KiB.
inline constexpr std::uint32_t MaxSimpleCacheKeyBytes = 1u << 20;
inline constexpr std::uint32_t MaxSimpleCacheStream0Bytes = 1u << 20;

// The entry in file: its address (from the key), the body's place, and what
// the response record says. When the record itself cannot be read (damaged,
// or of a version not known), the entry is still given, with status 0, no
// types and no time, and recordFault saying why: it is no picture, since
// without the record its status and completeness are unknown, but the search
// counts it for the user. lastUsedMicros is the response time; the index may
// know a later use. No value (and *why, when given, set) when the file is not
// a whole entry.
std::optional<WebCacheEntry> ReadSimpleCacheEntry(const ByteSource& file, std::string* why = nullptr);

// The entry hash of a file name "<16 lower-case hex digits>_0" (the key
// used by the index); no value for any other name.
std::optional<std::uint64_t> SimpleCacheHashOfFileName(std::string_view name);
