#pragma once
// An entry of a cache whose entries have no file of their own (Chromium's
// blockfile and SQLite formats): a name that identifies it within its cache,
// what it holds, and where its body can be read while a visit lasts.

#include "ByteSource.h"
#include "WebCacheEntry.h"

#include <functional>
#include <string>

struct StoredEntry {
    // Identifies the entry within its cache and finds it again: the entry's
    // address in hex for blockfile ("a0010015"), the shard and row for SQLite
    // ("sqldb2:5").
    std::string id;
    // entry.bodyOffset and entry.bodyLength are positions in body.
    WebCacheEntry entry;
    // The bytes the body lies in; valid only during the visit.
    const ByteSource& body;
};

// A visit returns false to stop.
using StoredEntryVisit = std::function<bool(const StoredEntry&)>;
