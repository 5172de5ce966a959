#pragma once
// Reader for the SQLite format of Chromium's disk cache: a folder with an
// `index` file starting "SQLCache" and shards sqldb0, sqldb1, ..., each an
// SQLite database holding responses in `resources` and their bodies in
// `blobs` (see SqliteShard.h for how a shard is opened and read).
//
// Entries are named "sqldb<N>:<res_id>"; their bodies are read in ranges from
// the shard while the visit lasts, never loaded whole.

#include "CacheSkips.h"
#include "EmbeddedEntry.h"

#include <string>

// True when folder holds a regular file `index` that starts with "SQLCache"
// and a regular file `sqldb0`. Links are not followed.
bool IsSqliteCacheFolder(const std::string& folder);

// Visits every live entry of every shard: the shards in number order (every
// regular file named sqldb<N>, gaps in the numbers allowed), each shard's
// rows in res_id order. A shard that is not an SQLite database or lacks the
// cache's tables is skipped and the others read. Returns false, with *why,
// only when the folder is not such a cache; otherwise true, with *why saying
// what was skipped, per shard ("sqldb1: ..."; empty when nothing was), and
// skips (when given) the same for the user: the shards not read in whole,
// the rows passed over as damaged.
bool ForEachSqliteEntry(const std::string& cacheFolder, const EmbeddedEntryVisit& visit, std::string* why = nullptr,
                        CacheSkips* skips = nullptr);

// Finds the entry named id again and visits it once. False, with *why, when
// the folder is not such a cache, the id is malformed, or the entry is gone,
// doomed or cannot be read.
bool WithSqliteEntry(const std::string& cacheFolder, const std::string& id, const EmbeddedEntryVisit& visit,
                     std::string* why = nullptr);
