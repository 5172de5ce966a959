#include "SqliteShard.h"

#include "BlobByteSource.h"
#include "ByteSource.h"
#include "ChromiumCacheKey.h"
#include "ChromiumResponseInfo.h"
#include "ChromiumTime.h"
#include "Refusal.h"

#include <limits>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

// The columns of `resources`, in this order; `live` is doomed = 0, as the
// scan filters on it. A response record over the limit is left out (NULL)
// rather than stopping the scan: length() of a blob reads none of its bytes.
static_assert(MaxSqliteValueBytes == 8388608, "kResources holds the limit");
constexpr std::string_view kResources =
    "SELECT res_id, doomed = 0, last_used, body_end, cache_key,"
    " CASE WHEN typeof(head) = 'blob' AND length(head) <= 8388608 THEN head END FROM resources";
enum ResourceColumn { kResId, kLive, kLastUsed, kBodyEnd, kKey, kHead };

// The columns of `blobs`: typeof() and length() of a blob leave its bytes unread.
constexpr std::string_view kBlobs =
    "SELECT res_id, rowid, start, \"end\", CASE typeof(blob) WHEN 'blob' THEN length(blob) ELSE -1 END FROM blobs";
enum BlobColumn { kBlobResId, kRowid, kStart, kEnd, kBytes };

// Both tables must be plain tables, and the columns read stored ones: a view
// could compute rows without end and a generated column any work per row.
constexpr const char* kSchemaCheck =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) IN ('resources', 'blobs')"
    " AND sql LIKE 'CREATE TABLE %') = 2,"
    " (SELECT count(*) FROM pragma_table_xinfo('resources') WHERE hidden != 0"
    "      AND lower(name) IN ('res_id', 'doomed', 'last_used', 'body_end', 'cache_key', 'head'))"
    " + (SELECT count(*) FROM pragma_table_xinfo('blobs') WHERE hidden != 0"
    "      AND lower(name) IN ('res_id', 'start', 'end', 'blob'))";

// A `file:` URI of path, opened read-only and immutable. Everything but
// unreserved characters and '/' is percent-encoded: '?', '#' and '%' would
// otherwise end or change the path.
std::string ReadOnlyUri(const std::string& path)
{
    constexpr std::string_view hex = "0123456789ABCDEF";
    // An empty authority keeps a path that starts with "//" from being read as a host.
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xF];
        }
    }
    return uri + "?mode=ro&immutable=1";
}

SqliteStatement Prepare(sqlite3* db, std::string_view sql, std::string* why)
{
    sqlite3_stmt* raw = nullptr;
    if (Sqlite().prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
        Refuse(why, Sqlite().errmsg(db));
    return SqliteStatement(raw);
}

std::int64_t IntegerOr(sqlite3_stmt* row, int column, std::int64_t otherwise)
{
    return Sqlite().column_type(row, column) == SQLITE_INTEGER ? Sqlite().column_int64(row, column) : otherwise;
}

std::span<const unsigned char> BytesOf(sqlite3_stmt* row, int column)
{
    const auto* data = static_cast<const unsigned char*>(Sqlite().column_blob(row, column));
    const int size = Sqlite().column_bytes(row, column);
    if (!data || size <= 0)
        return {};
    return {data, static_cast<std::size_t>(size)};
}

// An entry of a `resources` row, all but its body; no value when its key holds no address.
struct RowEntry {
    WebCacheEntry entry;
    std::int64_t bodyEnd = -1;  // -1 when the row holds no integer
};

std::optional<RowEntry> ReadRow(sqlite3_stmt* row)
{
    const auto key = BytesOf(row, kKey);
    const std::string_view address =
        AddressOfChromiumCacheKey(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    if (address.empty())
        return std::nullopt;
    RowEntry result;
    WebCacheEntry& entry = result.entry;
    entry.address.assign(address);
    result.bodyEnd = IntegerOr(row, kBodyEnd, -1);
    entry.lastUsedMicros = ChromiumTimeToUnixMicros(IntegerOr(row, kLastUsed, 0));
    if (Sqlite().column_type(row, kHead) == SQLITE_BLOB)
        TakeChromiumResponseRecord(BytesOf(row, kHead), entry);
    return result;
}

BodyBlob ReadBlobRow(sqlite3_stmt* row)
{
    BodyBlob blob;
    blob.rowid = Sqlite().column_int64(row, kRowid);
    if (Sqlite().column_type(row, kStart) == SQLITE_INTEGER && Sqlite().column_type(row, kEnd) == SQLITE_INTEGER) {
        blob.start = Sqlite().column_int64(row, kStart);
        blob.end = Sqlite().column_int64(row, kEnd);
        blob.bytes = IntegerOr(row, kBytes, -1);
    }
    return blob;
}

// Blobs read through one handle, moved from row to row as the body is read.
class SqliteBlobReader final : public BlobReader {
public:
    explicit SqliteBlobReader(sqlite3* db) : db_(db) {}

    bool ReadBlob(std::int64_t rowid, std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
        if (offset > kMax || n > kMax)
            return false;
        if (!blob_ || rowid != rowid_) {
            int rc = SQLITE_OK;
            if (blob_) {
                rc = Sqlite().blob_reopen(blob_.get(), rowid);
            } else {
                sqlite3_blob* raw = nullptr;
                rc = Sqlite().blob_open(db_, "main", "blobs", "blob", rowid, 0, &raw);
                blob_.reset(raw);
            }
            if (rc != SQLITE_OK) {
                blob_.reset();  // a handle that failed to move is of no further use
                return false;
            }
            rowid_ = rowid;
        }
        // SQLite checks the range against the blob's size.
        if (Sqlite().blob_read(blob_.get(), buffer, static_cast<int>(n), static_cast<int>(offset)) != SQLITE_OK) {
            blob_.reset();
            return false;
        }
        return true;
    }

private:
    sqlite3* db_;
    mutable SqliteBlob blob_;
    mutable std::int64_t rowid_ = 0;
};

bool Visit(const std::string& name, std::int64_t resId, RowEntry& row, const BlobByteSource& body,
           const EmbeddedEntryVisit& visit)
{
    row.entry.bodyOffset = 0;
    row.entry.bodyLength = body.Size();
    row.entry.truncated = row.entry.truncated || body.Cut();
    const EmbeddedEntry stored{name + ":" + std::to_string(resId), std::move(row.entry), body};
    return visit(stored);
}

} // namespace

std::optional<SqliteShard> SqliteShard::Open(const std::string& path, std::string* why)
{
    // A regular file, not a link, checked without blocking before SQLite
    // opens it (SQLite would wait on a FIFO). SQLITE_OPEN_NOFOLLOW would also
    // refuse a link anywhere above it, as in a home folder that is a link.
    if (!LoadSqlite(why))
        return std::nullopt;
    int error = 0;
    if (!FileByteSource(path, false, &error).IsOpen()) {
        Refuse(why, std::generic_category().message(error));
        return std::nullopt;
    }
    sqlite3* raw = nullptr;
    const int rc = Sqlite().open_v2(ReadOnlyUri(path).c_str(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK) {
        Refuse(why, db ? Sqlite().errmsg(db.get()) : "out of memory");
        return std::nullopt;
    }
    Sqlite().limit(db.get(), SQLITE_LIMIT_LENGTH, MaxSqliteValueBytes);
    Sqlite().db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, static_cast<int*>(nullptr));
    Sqlite().db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, static_cast<int*>(nullptr));
    Sqlite().db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, static_cast<int*>(nullptr));
    Sqlite().db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr));
    Sqlite().busy_timeout(db.get(), 0);  // immutable: nothing to wait for
    // Each row is read once, in order: a page cache beyond the tree's upper
    // pages buys nothing, and SQLite's default of 2 MiB a connection would
    // make the search's memory grow with the shard up to that.
    Sqlite().exec(db.get(), "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);

    // The first query reads the file: a file that is not a database fails here.
    const SqliteStatement check = Prepare(db.get(), kSchemaCheck, why);
    if (!check)
        return std::nullopt;
    if (const int step = Sqlite().step(check.get()); step != SQLITE_ROW) {
        Refuse(why, Sqlite().errmsg(db.get()));
        return std::nullopt;
    }
    if (Sqlite().column_int(check.get(), 0) != 1) {
        Refuse(why, "no `resources` and `blobs` tables of a cache");
        return std::nullopt;
    }
    if (Sqlite().column_int(check.get(), 1) != 0) {
        Refuse(why, "a column of `resources` or `blobs` is computed, not stored");
        return std::nullopt;
    }
    // Every column read must be there.
    if (!Prepare(db.get(), kResources, why) || !Prepare(db.get(), kBlobs, why))
        return std::nullopt;
    return SqliteShard(std::move(db));
}

bool SqliteShard::ForEachEntry(const std::string& name, const EmbeddedEntryVisit& visit, std::string* note,
                               CacheSkips* skips)
{
    std::string problem;
    // Both in res_id order, so that one pass over each pairs every row with
    // its blobs: rows and blobs cost linear work, whatever their numbers.
    const SqliteStatement rows =
        Prepare(db_.get(), std::string(kResources) + " WHERE doomed = 0 ORDER BY res_id", &problem);
    const SqliteStatement blobs = Prepare(db_.get(), std::string(kBlobs) + " ORDER BY res_id, start", &problem);
    if (!rows || !blobs) {
        if (skips)
            skips->AddFile(name, "not read: " + problem);
        Refuse(note, "not read: " + problem);
        return true;
    }
    const SqliteBlobReader reader(db_.get());
    std::uint64_t skipped = 0;
    bool going = true;
    int rowStep = SQLITE_DONE;
    int blobStep = Sqlite().step(blobs.get());
    while (going && (rowStep = Sqlite().step(rows.get())) == SQLITE_ROW) {
        // Only a whole number can name the row again; one that is not pairs with no blob.
        const bool numbered = Sqlite().column_type(rows.get(), kResId) == SQLITE_INTEGER;
        const std::int64_t resId = Sqlite().column_int64(rows.get(), kResId);
        auto row = ReadRow(rows.get());
        BlobByteSource body(reader, row ? row->bodyEnd : -1);
        while (numbered && blobStep == SQLITE_ROW) {
            const bool blobNumbered = Sqlite().column_type(blobs.get(), kBlobResId) == SQLITE_INTEGER;
            const std::int64_t owner = Sqlite().column_int64(blobs.get(), kBlobResId);
            if (blobNumbered && owner > resId)
                break;
            if (blobNumbered && owner == resId)
                body.Add(ReadBlobRow(blobs.get()));
            blobStep = Sqlite().step(blobs.get());  // blobs of doomed rows or of none are passed over
        }
        if (!numbered || !row) {
            ++skipped;
            continue;
        }
        going = Visit(name, resId, *row, body, visit);
    }
    if (going && rowStep != SQLITE_DONE)
        problem = "reading stopped early: " + std::string(Sqlite().errmsg(db_.get()));
    else if (blobStep != SQLITE_ROW && blobStep != SQLITE_DONE)
        problem = "bodies cut short: " + std::string(Sqlite().errmsg(db_.get()));
    if (skips && !problem.empty())
        skips->AddFile(name, problem);
    if (skips)
        skips->damagedEntries += static_cast<std::int64_t>(skipped);
    if (skipped != 0) {
        problem += problem.empty() ? "" : "; ";
        problem += "rows skipped (a key without an address or no whole-number res_id): " + std::to_string(skipped);
    }
    if (note)
        *note = std::move(problem);
    return going;
}

SqliteShard::Found SqliteShard::WithEntry(const std::string& name, std::int64_t resId, const EmbeddedEntryVisit& visit,
                                          std::string* why)
{
    const SqliteStatement rows =
        Prepare(db_.get(), std::string(kResources) + " WHERE res_id = ?1 ORDER BY doomed != 0 LIMIT 1", why);
    const SqliteStatement blobs = Prepare(db_.get(), std::string(kBlobs) + " WHERE res_id = ?1 ORDER BY start", why);
    if (!rows || !blobs)
        return Found::Unreadable;
    Sqlite().bind_int64(rows.get(), 1, resId);
    Sqlite().bind_int64(blobs.get(), 1, resId);
    const int step = Sqlite().step(rows.get());
    if (step == SQLITE_DONE)
        return Found::Gone;
    if (step != SQLITE_ROW) {
        Refuse(why, Sqlite().errmsg(db_.get()));
        return Found::Unreadable;
    }
    if (Sqlite().column_int(rows.get(), kLive) != 1)
        return Found::Doomed;
    auto row = ReadRow(rows.get());
    if (!row)
        return Found::NoAddress;
    const SqliteBlobReader reader(db_.get());
    BlobByteSource body(reader, row->bodyEnd);
    // A failing step ends the body there: it is then cut, and says so.
    while (Sqlite().step(blobs.get()) == SQLITE_ROW)
        body.Add(ReadBlobRow(blobs.get()));
    Visit(name, resId, *row, body, visit);
    return Found::Visited;
}
