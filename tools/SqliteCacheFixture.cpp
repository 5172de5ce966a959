/*
 * Writes Chromium's SQLite-format cache folders and patches them afterwards. WriteCacheFolder
 * writes the `index` marker, then hands each Shard to WriteShard. WriteShard starts from a removed
 * file and, by the shard's kind, writes either non-database bytes, a database with unrelated
 * tables, or the cache schema. For the cache schema, Insert fills it in one transaction, and then
 * the shard's extra SQL runs. MakeResource and SplitBody build the Resource rows that Insert
 * reads, and each row's res_id comes from its list position. RewriteBlob reopens a written shard
 * and overwrites one blob in place.
 */
#include "SqliteCacheFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

namespace sqlitecachefixture {
namespace {

namespace fs = std::filesystem;

// Deleters for unique_ptr, so every early return closes the database, finalizes statements and
// closes blob handles; these SQLite calls accept null.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Db = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;
struct BlobCloser {
    void operator()(sqlite3_blob* blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

// The browser's tables and indexes, as version 8 of the format has them.
constexpr const char* kSchema = R"(
CREATE TABLE resources(res_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,last_used INTEGER NOT NULL,
  hints INTEGER NOT NULL,body_end INTEGER NOT NULL,bytes_usage INTEGER NOT NULL,doomed INTEGER NOT NULL,
  check_sum INTEGER NOT NULL,cache_key_hash INTEGER NOT NULL,cache_key TEXT NOT NULL,head BLOB);
CREATE TABLE blobs(blob_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,res_id INTEGER NOT NULL,
  start INTEGER NOT NULL,end INTEGER NOT NULL,check_sum INTEGER NOT NULL,blob BLOB NOT NULL);
CREATE INDEX index_resources_cache_key_hash_doomed ON resources(cache_key_hash, doomed);
CREATE INDEX index_live_resources_last_used_bytes_usage ON resources(last_used, bytes_usage) WHERE doomed=0;
CREATE INDEX index_live_resources_hints ON resources(hints) WHERE hints!=0 AND doomed=0;
CREATE UNIQUE INDEX index_blobs_res_id_start ON blobs(res_id, start);
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
INSERT INTO meta VALUES('version','8'),('last_compatible_version','8');
)";

// An SQLite database with a meta table and an entries table, but no resources or blobs tables.
constexpr const char* kOtherTables = R"(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE entries(id INTEGER PRIMARY KEY, key TEXT, data BLOB);
INSERT INTO entries VALUES(1, 'http://example.test/a.png', x'89504E47');
)";

// Always returns false, so a caller can return Fail(...) directly; why is filled only when it is
// given.
bool Fail(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return false;
}

// Runs each statement in sql in turn and stops at the first error.
bool Exec(sqlite3* db, const std::string& sql, std::string* why)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db));
    return true;
}

Statement Prepare(sqlite3* db, const char* sql, std::string* why)
{
    sqlite3_stmt* raw = nullptr;
    // On failure the returned Statement is empty, which callers test; why then holds SQLite's
    // message.
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        Fail(why, sqlite3_errmsg(db));
    return Statement(raw);
}

void BindBytes(sqlite3_stmt* statement, int column, const std::vector<unsigned char>& bytes)
{
    // A zero-length blob, not NULL, for an empty vector.
    static constexpr unsigned char kNone = 0;
    // A null pointer would bind NULL, which the NOT NULL blob column refuses. SQLITE_TRANSIENT
    // makes SQLite copy the bytes.
    sqlite3_bind_blob64(statement, column, bytes.empty() ? &kNone : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}

bool Insert(sqlite3* db, const std::vector<Resource>& resources, std::string* why)
{
    // hints and check_sum are always 0. Each statement is prepared once and reset after every
    // step, so its parameters can be bound again.
    const Statement resource = Prepare(db,
                                       "INSERT INTO resources(res_id, last_used, hints, body_end, bytes_usage, doomed,"
                                       " check_sum, cache_key_hash, cache_key, head)"
                                       " VALUES(?1, ?2, 0, ?3, ?4, ?5, 0, ?6, ?7, ?8)",
                                       why);
    const Statement blob =
        Prepare(db, "INSERT INTO blobs(res_id, start, end, check_sum, blob) VALUES(?1, ?2, ?3, 0, ?4)", why);
    if (!resource || !blob)
        return false;
    // res_id counts from 1 in list order, the values AUTOINCREMENT would give on an empty table,
    // and it ties each blob row to its resource.
    std::int64_t resId = 0;
    for (const Resource& r : resources) {
        ++resId;
        // bytes_usage adds up the key, the head and every blob: a 10-byte key, a 100-byte head and
        // two 50-byte blobs give 210.
        std::int64_t usage = static_cast<std::int64_t>(r.key.size() + r.head.size());
        for (const Blob& b : r.blobs)
            usage += static_cast<std::int64_t>(b.bytes.size());
        sqlite3_bind_int64(resource.get(), 1, resId);
        sqlite3_bind_int64(resource.get(), 2, r.lastUsed);
        sqlite3_bind_int64(resource.get(), 3, r.bodyEnd);
        sqlite3_bind_int64(resource.get(), 4, usage);
        sqlite3_bind_int(resource.get(), 5, r.doomed ? 1 : 0);
        // The 64-bit HashOfKey is cast to int32, so only its low 32 bits are stored, with the sign
        // taken from bit 31.
        sqlite3_bind_int(resource.get(), 6, static_cast<std::int32_t>(simplecachefixture::HashOfKey(r.key)));
        sqlite3_bind_text64(resource.get(), 7, r.key.data(), r.key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        BindBytes(resource.get(), 8, r.head);
        if (sqlite3_step(resource.get()) != SQLITE_DONE)
            return Fail(why, sqlite3_errmsg(db));
        sqlite3_reset(resource.get());
        // Blobs are inserted in the Resource's order. Two blobs of one resource with the same
        // start break the unique index on (res_id, start), and the step then fails.
        for (const Blob& b : r.blobs) {
            sqlite3_bind_int64(blob.get(), 1, resId);
            sqlite3_bind_int64(blob.get(), 2, b.start);
            sqlite3_bind_int64(blob.get(), 3, b.end);
            BindBytes(blob.get(), 4, b.bytes);
            if (sqlite3_step(blob.get()) != SQLITE_DONE)
                return Fail(why, sqlite3_errmsg(db));
            sqlite3_reset(blob.get());
        }
    }
    return true;
}

bool WriteShard(const std::string& path, const Shard& shard, std::string* why)
{
    std::error_code error;
    // Without this removal, opening with SQLITE_OPEN_CREATE would add tables to an old database; a
    // missing file only sets error, which is ignored.
    fs::remove(path, error);
    // A Garbage shard is 4096 bytes of 0x5A, written without SQLite.
    if (shard.kind == ShardKind::Garbage)
        return simplecachefixture::WriteFile(path, std::vector<unsigned char>(4096, 0x5A)) ||
               Fail(why, "cannot write " + path);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // sqlite3_open_v2 can return a handle even when it fails, so the handle is owned before rc is
    // checked and its message read; a null handle means none could be allocated.
    const Db db(raw);
    if (rc != SQLITE_OK)
        return Fail(why, db ? sqlite3_errmsg(db.get()) : "out of memory");
    // SQLite applies a page size only while the database is still empty, so this runs before any
    // table is made.
    if (shard.pageSize != 0 && !Exec(db.get(), "PRAGMA page_size = " + std::to_string(shard.pageSize), why))
        return false;
    if (shard.kind == ShardKind::OtherTables)
        return Exec(db.get(), kOtherTables, why);
    // The && chain stops at the first failure. If it stops before COMMIT, the database closes with
    // the transaction still open, so SQLite rolls it back. shard.sql runs after COMMIT, outside
    // the transaction.
    return Exec(db.get(), "BEGIN", why) && Exec(db.get(), kSchema, why) && Insert(db.get(), shard.resources, why) &&
           Exec(db.get(), "COMMIT", why) && (shard.sql.empty() || Exec(db.get(), shard.sql, why));
}

} // namespace

std::vector<Blob> SplitBody(const std::vector<unsigned char>& body, std::size_t blobBytes)
{
    std::vector<Blob> blobs;
    // For 10 bytes with blobBytes 4, the ranges are [0,4), [4,8) and [8,10). With blobBytes 0 the
    // step is the whole size, and an empty body skips the loop.
    const std::size_t step = blobBytes == 0 ? body.size() : blobBytes;
    for (std::size_t at = 0; at < body.size(); at += step) {
        const std::size_t end = std::min(body.size(), at + step);
        blobs.push_back({static_cast<std::int64_t>(at), static_cast<std::int64_t>(end),
                         std::vector<unsigned char>(body.begin() + static_cast<std::ptrdiff_t>(at),
                                                    body.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return blobs;
}

Resource MakeResource(const std::string& key, const simplecachefixture::Response& response,
                      const std::vector<unsigned char>& body, std::size_t blobBytes)
{
    Resource resource;
    resource.key = key;
    resource.head = simplecachefixture::ResponseRecord(response);
    resource.blobs = SplitBody(body, blobBytes);
    resource.bodyEnd = static_cast<std::int64_t>(body.size());
    return resource;
}

bool WriteCacheFolder(const std::string& folder, const std::vector<Shard>& shards, std::string* why)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return Fail(why, "cannot create " + folder + ": " + error.message());
    // Made at its full size: growing the 8 letters to 17 bytes makes GCC 12
    // at -O3 warn of a copy out of bounds.
    constexpr std::string_view kMarker = "SQLCache";
    // 17 bytes: "SQLCache" followed by nine zeros.
    std::vector<unsigned char> marker(17, 0);
    std::copy(kMarker.begin(), kMarker.end(), marker.begin());
    if (!simplecachefixture::WriteFile((fs::path(folder) / "index").string(), marker))
        return Fail(why, "cannot write the index");
    for (std::size_t i = 0; i < shards.size(); ++i) {
        // The name comes from i, so an Absent shard leaves its number unwritten and later shards
        // keep their numbers.
        const std::string path = (fs::path(folder) / ("sqldb" + std::to_string(i))).string();
        if (shards[i].kind == ShardKind::Absent)
            continue;
        if (!WriteShard(path, shards[i], why))
            return false;
        // The empty journal is written after WriteShard has closed the database.
        if (shards[i].journal && !simplecachefixture::WriteFile(path + "-journal", {}))
            return Fail(why, "cannot write " + path + "-journal");
    }
    return true;
}

bool RewriteBlob(const std::string& shard, std::int64_t resId, const std::vector<unsigned char>& bytes,
                 std::string* why)
{
    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE, a missing shard fails instead of being created empty.
    const int rc = sqlite3_open_v2(shard.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const Db db(raw);
    if (rc != SQLITE_OK)
        return Fail(why, db ? sqlite3_errmsg(db.get()) : "out of memory");
    // Incremental blob I/O writes over the blob's own pages.
    const Statement find = Prepare(db.get(), "SELECT blob_id FROM blobs WHERE res_id = ?1 ORDER BY start LIMIT 1", why);
    if (!find)
        return false;
    // Only the resource's blob with the lowest start is rewritten; its other blobs are left as
    // they are.
    sqlite3_bind_int64(find.get(), 1, resId);
    if (sqlite3_step(find.get()) != SQLITE_ROW)
        return Fail(why, "no blob of resource " + std::to_string(resId));
    const sqlite3_int64 rowid = sqlite3_column_int64(find.get(), 0);
    sqlite3_blob* opened = nullptr;
    const int open = sqlite3_blob_open(db.get(), "main", "blobs", "blob", rowid, 1, &opened);
    // blob is declared after db, so it is closed before the database on every return.
    const BlobHandle blob(opened);
    if (open != SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db.get()));
    // sqlite3_blob_write cannot change a blob's size, so bytes must match it exactly.
    if (static_cast<std::size_t>(sqlite3_blob_bytes(blob.get())) != bytes.size())
        return Fail(why, "the blob has another size");
    // Writes from offset 0 over the existing bytes and changes no other column.
    if (sqlite3_blob_write(blob.get(), bytes.data(), static_cast<int>(bytes.size()), 0) != SQLITE_OK)
        return Fail(why, sqlite3_errmsg(db.get()));
    return true;
}

} // namespace sqlitecachefixture
