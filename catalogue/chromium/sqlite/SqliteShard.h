#pragma once
// One shard (`sqldb<N>`) of Chromium's SQLite cache: an SQLite database whose
// `resources` table holds a row per cached response (key, response record,
// body_end, last use, doomed) and whose `blobs` table holds the bodies in
// pieces.
//
// The shard is opened read-only and immutable (a `file:` URI with
// mode=ro&immutable=1), so SQLite writes, locks and journals nothing and
// ignores the journal beside it. A shard that is a link is refused. Views,
// virtual tables and generated columns are refused, and no value larger than
// MaxSqliteValueBytes is loaded, so a hostile file costs work in proportion
// to its rows and bounded memory.

#include "CacheSkips.h"
#include "EmbeddedEntry.h"
#include "SqliteHandles.h"

#include <cstdint>
#include <optional>
#include <string>

// A key, a response record or a number stored larger than this is damage:
// real ones take a few KiB. Bodies are read in ranges and never loaded whole.
inline constexpr int MaxSqliteValueBytes = 8 << 20;

class SqliteShard {
public:
    // The shard at path, a regular file; no value, and *why, when it cannot
    // be opened or is not a cache shard (not an SQLite database, tables
    // missing or of another shape).
    static std::optional<SqliteShard> Open(const std::string& path, std::string* why = nullptr);

    // Visits every row of `resources` that is not doomed, in res_id order,
    // as "<name>:<res_id>". Returns false when the visit stopped. *note (when
    // given) tells what was left out: rows whose key holds no address, or the
    // rest of the shard after SQLite failed to read it; empty when nothing.
    // skips (when given) counts those rows as damaged entries and names the
    // shard when SQLite failed to read it.
    bool ForEachEntry(const std::string& name, const EmbeddedEntryVisit& visit, std::string* note = nullptr,
                      CacheSkips* skips = nullptr);

    enum class Found { Visited, Gone, Doomed, NoAddress, Unreadable };
    // Visits the row whose res_id is resId, once, when it is there and live.
    Found WithEntry(const std::string& name, std::int64_t resId, const EmbeddedEntryVisit& visit,
                    std::string* why = nullptr);

private:
    explicit SqliteShard(SqliteDb db) : db_(std::move(db)) {}

    SqliteDb db_;
};
