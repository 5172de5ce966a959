#pragma once
// Reader for Chromium's blockfile cache (Windows Chromium and the programs
// built on it, Linux Chromium before version 52): a folder holding `index`,
// block files `data_0` to `data_3` (and more `data_N` once those fill) and
// separate files `f_xxxxxx` for large streams.
//
// `index` is a 368-byte header (magic 0xC103CAC3, version 2.0, 2.1 or 3.0,
// the table's length at offset 28), then a table of cache addresses, one a
// bucket. Each bucket heads a chain of entries (1 to 4 blocks of 256 bytes)
// linked by their `next` address; an entry holds its key (inline, or at an
// address of its own when long), its stream sizes and addresses (stream 0:
// the response record, stream 1: the body) and the address of its rankings
// node (36 bytes in data_0), whose first field is the last use.
//
// The files are outside input the browser may be writing: every address is
// checked against the file it names before it is read, a chain ends at an
// address seen before or at an entry that does not belong to its bucket, so
// a walk reads each entry once at most, and a damaged or missing file costs
// only the entries that need it. Nothing is ever written.

#include "BlockfileFiles.h"
#include "EmbeddedEntry.h"

#include <cstdint>
#include <string>

// A key or a response record larger than this is taken for damage.
inline constexpr std::uint32_t MaxBlockfileKeyBytes = 1u << 20;
inline constexpr std::uint32_t MaxBlockfileStream0Bytes = 1u << 20;

// Visits every entry of the cache in cacheFolder that is in the normal state
// (not evicted, not doomed, not a piece of another entry's sparse data) and
// whose key and body can be read, as EmbeddedEntry{id, entry, body}. The
// chains are taken from the table in order, a batch of a few thousand at a
// time, and walked a step at a time: the first entries of a batch's chains,
// then their second entries, and so on, each step in the order of the
// entries' places in the block files (so that reads go forward):
//   id                the entry's address, 8 lower-case hex digits ("a0010015");
//   entry.address     from the key;
//   status, types, truncated  from the response record (stream 0); status 0
//                     and no types when it cannot be read;
//   lastUsedMicros    the response time; the EmbeddedEntry's LastUsedMicros()
//                     reads the rankings node's last use when asked, else
//                     gives the response time;
//   body, bodyOffset, bodyLength  where stream 1 lies (in data_N or f_xxxxxx).
// Files are opened without following links and only when regular. Returns
// false, with *why, when the folder holds no readable blockfile index (or
// its table could not be read to its end); true otherwise, also when the
// visit stopped the walk. skips (when given) hears of the files an entry
// needed that could not be read (a damaged or missing data_N or f_xxxxxx,
// an index cut short) and counts the entries in the normal state that could
// not be read, and each chain cut off by an address that names no readable
// entry, as damaged.
bool ForEachBlockfileEntry(const std::string& cacheFolder, const EmbeddedEntryVisit& visit, std::string* why = nullptr,
                           CacheSkips* skips = nullptr);

// Visits once the entry ForEachBlockfileEntry gave with that id, read again
// from the files: id must be an entry address that the chain of its own
// bucket (the entry's hash masked by the table's length) still reaches, and
// the entry must still be in the normal state and readable. False, with
// *why, otherwise.
bool WithBlockfileEntry(const std::string& cacheFolder, const std::string& id, const EmbeddedEntryVisit& visit,
                        std::string* why = nullptr);

// The same over files handed out by open ("index", "data_N", "f_xxxxxx").
bool ForEachBlockfileEntryIn(const BlockfileOpener& open, const EmbeddedEntryVisit& visit, std::string* why = nullptr,
                             CacheSkips* skips = nullptr);
bool WithBlockfileEntryIn(const BlockfileOpener& open, const std::string& id, const EmbeddedEntryVisit& visit,
                          std::string* why = nullptr);
