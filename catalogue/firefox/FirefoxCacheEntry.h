#pragma once
// Reader for one entry file of Firefox's disk cache (cache2/entries/<hash>):
// the body as received, then the metadata (hashes, a header, the key and
// "name NUL value NUL" elements), then the body's size as the file's last
// four bytes. Metadata versions 1 to 4 are understood; all numbers are
// big-endian.
//
// The file is outside input and may be half written. The reader looks at the
// last four bytes and then at the metadata, with one read of each; it never
// reads the body. Every size and offset is checked in 64 bits against the
// file, and the metadata read is capped, so a hostile size can neither send a
// read outside the file nor make a large allocation.

#include "ByteSource.h"
#include "WebCacheEntry.h"

#include <cstdint>
#include <optional>
#include <string>

// No larger metadata is read: real entries keep a few KiB.
inline constexpr std::uint64_t MaxFirefoxMetadataBytes = 16u * 1024u * 1024u;

// The entry in file: its address, the status and headers of its response,
// its body as [0, N) or up to the start of Firefox's alternative data, and
// its last fetch. No value when the file is not an entry this reader
// understands or is damaged; *why (when given) then says why in a few words
// ("too short", "unknown version 7", ...), and is left alone otherwise.
//
// The address is what follows the ':' that ends the key's tags (each tag ends
// with ',', and ",," inside one is a comma). A key whose tags never end that
// way is taken whole when it starts with an address's scheme ("http:...", as
// a key without tags would), and refused otherwise; an empty address is
// refused.
std::optional<WebCacheEntry> ReadFirefoxEntry(const ByteSource& file, std::string* why = nullptr);
