#pragma once
// An entry of a cache whose entries have no file of their own (Chromium's
// blockfile and SQLite formats): a name that identifies it within its cache,
// what it holds, and where its body can be read while a visit lasts.

#include "ByteSource.h"
#include "WebCacheEntry.h"

#include <cstdint>
#include <functional>
#include <string>

struct EmbeddedEntry {
    // Identifies the entry within its cache and finds it again: the entry's
    // address in hex for blockfile ("a0010015"), the shard and row for SQLite
    // ("sqldb2:5").
    std::string id;
    // entry.bodyOffset and entry.bodyLength are positions in body.
    WebCacheEntry entry;
    // The bytes the body lies in; valid only during the visit.
    const ByteSource& body;
    // Set where the last use costs a read of its own (a blockfile entry's
    // rankings node): most visits never ask for it, so it is read only when
    // asked for, and entry.lastUsedMicros holds only the stand-in until then.
    // Valid only during the visit.
    std::function<std::int64_t()> lastUsed = {};

    // The last use: what lastUsed reads when set, else entry.lastUsedMicros.
    std::int64_t LastUsedMicros() const { return lastUsed ? lastUsed() : entry.lastUsedMicros; }
};

// A visit returns false to stop.
using EmbeddedEntryVisit = std::function<bool(const EmbeddedEntry&)>;
