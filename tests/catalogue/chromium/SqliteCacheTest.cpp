/*
 * Checks the reader of SQLite cache folders through its three entry points: IsSqliteCacheFolder
 * recognises a folder, ForEachSqliteEntry visits every live entry across the numbered shard files,
 * and WithSqliteEntry reaches one entry again by an id such as "sqldb0:1", made of the shard file
 * name and the row's res_id. The first test reads a checked-in sample cache and proves that
 * reading leaves every file there as it was. The other tests build folders with the fixture
 * writer, mixing live, doomed and unreadable rows with damaged, foreign and misnamed shards. They
 * check which entries come back and which notes appear in the text the reader fills in. Bodies are
 * compared through ReadFolder's copies, because a body lives only as long as its visit.
 */
#include "SqliteCache.h"

#include "RegularFile.h"
#include "SqliteCacheFixture.h"
#include "SqliteCacheTesting.h"
#include "SqliteShard.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace sqlitecachetesting;

// The sample lives beside the tests' source folder, reached from the configured source directory;
// when it is absent the reading test is skipped rather than failed.
fs::path SampleRoot()
{
    return fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared" / "browser-cache-sample";
}

// A microsecond timestamp that every sample entry's last use must exceed, so a time left at zero,
// or one read in seconds instead of microseconds, fails the check.
constexpr std::int64_t kYear2020Micros = 1'577'836'800'000'000;
// Compared with the first eight bytes of each body to tell a body stored as a plain PNG from one
// stored encoded or holding something else.
const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Every name in a folder, the folder itself as ".", with size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder)
{
    // The folder's own modification time is kept under "." so that a file created and removed
    // again during reading still shows. Only top-level names are listed, and two snapshots compare
    // equal only when the same names carry the same sizes and times.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    files["."] = {0, fs::last_write_time(folder)};
    for (const auto& item : fs::directory_iterator(folder))
        files[item.path().filename().string()] = {item.file_size(), item.last_write_time()};
    return files;
}

TEST(SqliteCache, ReadsTheSampleCacheWithoutChangingIt)
{
    const fs::path cache = SampleRoot() / "chromium-sql-cache";
    // Skipping instead of failing lets the suite run where the sample was not checked out.
    if (!fs::exists(cache / "index"))
        GTEST_SKIP() << "no sample cache at " << cache;
    // Taken before any call, the recognition step included, so that even IsSqliteCacheFolder must
    // leave no trace.
    const auto before = Snapshot(cache);
    ASSERT_TRUE(IsSqliteCacheFolder(cache.string()));

    struct Row {
        const char* id;
        const char* path;  // after "http://127.0.0.1:8802"
        int status;
        const char* type;
        const char* encoding;
        // The body's length as kept in the cache. The reader returns that body without decoding
        // it, so rows with a content encoding are small and have plainPng false.
        std::uint64_t stored;
        bool plainPng;  // the stored body starts with the PNG signature
    };
    // The type comes from the stored headers, not from the bytes. For example, "/icons/smile.bin"
    // says application/octet-stream but holds a PNG, and "/img/not-a-png.png" says image/png but
    // does not.
    const Row rows[] = {
        {"sqldb2:5", "/gallery/", 200, "image/png", "", 216, true},
        {"sqldb2:3", "/icons/smile.bin", 200, "application/octet-stream", "", 184, true},
        {"sqldb1:6", "/img/anim.gif", 200, "image/gif", "", 506, false},
        {"sqldb2:4", "/img/big.png", 200, "image/png", "", 353334, true},
        {"sqldb1:5", "/img/brotli.png", 200, "image/png", "br", 991, false},
        {"sqldb0:4", "/img/copy-of-photo.png", 200, "image/png", "", 145, true},
        {"sqldb0:7", "/img/deflated.png", 200, "image/png", "deflate", 142, false},
        {"sqldb1:4", "/img/grey-alpha.png", 200, "image/png", "", 2206, true},
        {"sqldb0:5", "/img/gzipped.png", 200, "image/png", "gzip", 159, false},
        {"sqldb0:1", "/img/interlaced.png", 200, "image/png", "", 361, true},
        {"sqldb2:2", "/img/my%20picture.png", 200, "image/png", "", 167, true},
        {"sqldb0:2", "/img/noext", 200, "application/octet-stream", "", 302, true},
        {"sqldb0:8", "/img/not-a-png.png", 200, "image/png", "", 17, false},
        {"sqldb2:1", "/img/palette.png", 200, "image/png", "", 216, true},
        {"sqldb0:6", "/img/palette.png?size=large", 200, "image/png", "", 216, true},
        {"sqldb1:3", "/img/photo-rgb.png", 200, "image/png", "", 145, true},
        {"sqldb2:6", "/img/photo.jpg", 200, "image/jpeg", "", 3006, false},
        {"sqldb1:2", "/page2.html", 200, "text/html; charset=utf-8", "", 622, false},
    };
    std::string notes;
    const auto seen = ReadFolder(cache.string(), &notes);
    // An empty text means no shard and no row was skipped.
    EXPECT_EQ(notes, "");
    // Together with the lookups below, this proves there are no entries beyond the listed rows.
    EXPECT_EQ(seen.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const auto found = seen.find(row.id);
        ASSERT_NE(found, seen.end());
        const WebCacheEntry& entry = found->second.entry;
        EXPECT_EQ(entry.address, std::string("http://127.0.0.1:8802") + row.path);
        EXPECT_EQ(entry.status, row.status);
        EXPECT_EQ(entry.contentType, row.type);
        EXPECT_EQ(entry.contentEncoding, row.encoding);
        // Every body is handed out as its own source starting at zero, not as a slice of a larger
        // file.
        EXPECT_EQ(entry.bodyOffset, 0u);
        EXPECT_EQ(entry.bodyLength, row.stored);
        EXPECT_FALSE(entry.truncated);
        EXPECT_GT(entry.lastUsedMicros, kYear2020Micros);
        const Bytes& body = found->second.body;
        EXPECT_EQ(body.size(), row.stored);
        // std::min keeps the slice inside a body shorter than eight bytes, which then simply
        // differs from the signature.
        EXPECT_EQ(Bytes(body.begin(), body.begin() + std::min<std::size_t>(8, body.size())) == kPngSignature,
                  row.plainPng);
    }

    Bytes original;
    // The 1 << 20 (1048576) byte limit is above the 353334 bytes of big.png. NoFollow refuses a
    // link in place of the file.
    ASSERT_TRUE(platform::ReadRegularFile((SampleRoot() / "originals" / "big.png").string(),
                                          platform::LinkPolicy::NoFollow, 1 << 20, original));
    // Asserting the count first stops the test before at() could throw on a missing id.
    ASSERT_EQ(seen.count("sqldb2:4"), 1u);
    EXPECT_TRUE(seen.at("sqldb2:4").body == original);
    int visits = 0;
    std::string why;
    // The largest entry is read a second time straight from its shard by id. The visitor must run
    // exactly once, and why carries the reason if the lookup fails.
    EXPECT_TRUE(WithSqliteEntry(
        cache.string(), "sqldb2:4",
        [&](const EmbeddedEntry& stored) {
            ++visits;
            EXPECT_TRUE(ReadAll(stored.body) == original);
            return true;
        },
        &why))
        << why;
    EXPECT_EQ(visits, 1);
    // No file written, touched or left beside the shards (-journal, -wal, -shm).
    EXPECT_EQ(Snapshot(cache), before);
}

// A cache whose first shard has a doomed row between two live ones, then
// shards that must be skipped, a gap in the numbers, and a shard without
// indexes whose blobs were stored in no order.
std::vector<fx::Shard> MixedShards()
{
    // Rows get res_ids 1 to 6 in the order they are added: the first body, the doomed row, the
    // second live body, the oversize head, the row after it, and the row without an address.
    fx::Shard first;
    first.resources = {PatternResource("http://a.test/1.png", 50, 16), PatternResource("http://a.test/doomed", 30, 0),
                       PatternResource("http://a.test/3.png", 40, 0)};
    // Row 2 lies between two live rows, so skipping it must not shift or drop its neighbours. It
    // must neither be visited nor found by id.
    first.resources[1].doomed = true;
    sx::Response hugeHead;
    // A header value of MaxSqliteValueBytes makes the stored response record too large to read.
    // The entry still comes back with its body, but with status 0.
    hugeHead.headers.emplace_back("X-Padding", std::string(MaxSqliteValueBytes, 'p'));
    first.resources.push_back(fx::MakeResource("http://a.test/huge-head", hugeHead, Pattern(0, 10)));
    // Proves that one oversize record does not end the reading of its shard.
    first.resources.push_back(PatternResource("http://a.test/after-the-huge-head", 10, 0));
    fx::Resource noAddress = PatternResource("", 10, 0);
    // A key with no address part: res_id 6 is counted in the "rows skipped" note and refused by
    // id.
    noAddress.key = "1/0/_dk_http://a.test";
    first.resources.push_back(noAddress);

    // Each of these shards holds one row, but the SQL run after writing changes its schema, so the
    // shard must be skipped without endless reading or huge allocation.
    const auto plain = [](const std::string& sql) {
        return ShardOf(fx::ShardKind::Cache, {PatternResource("http://a.test/hidden", 10, 0)}, sql);
    };
    // The index on blobs is dropped and each resource's blobs are stored in reverse order. The
    // bodies must still read as Pattern(0, 100), so the reader orders blobs by start itself.
    fx::Shard last =
        ShardOf(fx::ShardKind::Cache,
                {PatternResource("http://b.test/1", 100, 30), PatternResource("http://b.test/2", 100, 30)},
                "DROP INDEX index_blobs_res_id_start");
    for (fx::Resource& resource : last.resources)
        std::reverse(resource.blobs.begin(), resource.blobs.end());
    // A shard's position becomes its file name: sqldb0 is the first shard, sqldb1 to sqldb5 are
    // skipped, sqldb6 is absent and leaves a gap, and sqldb7 is the last shard, which must still
    // be read.
    return {
        first,
        ShardOf(fx::ShardKind::Garbage),
        ShardOf(fx::ShardKind::OtherTables),
        // Rows without end, if it were read.
        plain("DROP TABLE blobs; CREATE VIEW blobs(blob_id, res_id, start, end, check_sum, blob) AS"
              " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i, 1, 0, 1, 0, x'00' FROM n"),
        // A response record computed on every read.
        plain("ALTER TABLE resources RENAME TO stored; CREATE TABLE resources(res_id INTEGER PRIMARY KEY,"
              " last_used INTEGER, body_end INTEGER, doomed INTEGER, cache_key TEXT,"
              " head BLOB AS (zeroblob(1000000)) VIRTUAL); INSERT INTO resources"
              " SELECT res_id, last_used, body_end, doomed, cache_key FROM stored"),
        plain("DROP TABLE resources"),
        ShardOf(fx::ShardKind::Absent),
        last,
    };
}

TEST(SqliteCache, SkipsDoomedRowsAndShardsThatAreNotTheCachesAndReadsTheOthers)
{
    testsupport::TempDir dir;
    std::string why;
    ASSERT_TRUE(fx::WriteCacheFolder(dir.Path(), MixedShards(), &why)) << why;
    // Names that are not shards, though close: never read.
    fs::copy_file(dir.File("sqldb0"), dir.File("sqldb01"));
    fs::copy_file(dir.File("sqldb0"), dir.File("SQLDB9"));
    fs::copy_file(dir.File("sqldb0"), dir.File("sqldb0.bak"));
    fs::create_symlink(dir.File("sqldb0"), dir.File("sqldb10"));

    std::string notes;
    const auto seen = ReadFolder(dir.Path(), &notes);
    // Only the address and body are kept, so the whole result compares in one EXPECT_EQ.
    std::map<std::string, std::pair<std::string, Bytes>> found;  // id -> address, body
    for (const auto& [id, entry] : seen)
        found[id] = {entry.entry.address, entry.body};
    // Missing on purpose: sqldb0:2 is doomed, sqldb0:6 has no address, and shards 1 to 5 yield
    // nothing.
    const std::map<std::string, std::pair<std::string, Bytes>> expected = {
        {"sqldb0:1", {"http://a.test/1.png", Pattern(0, 50)}},
        {"sqldb0:3", {"http://a.test/3.png", Pattern(0, 40)}},
        {"sqldb0:4", {"http://a.test/huge-head", Pattern(0, 10)}},
        {"sqldb0:5", {"http://a.test/after-the-huge-head", Pattern(0, 10)}},
        {"sqldb7:1", {"http://b.test/1", Pattern(0, 100)}},
        {"sqldb7:2", {"http://b.test/2", Pattern(0, 100)}},
    };
    EXPECT_EQ(found, expected);
    ASSERT_EQ(seen.count("sqldb0:4"), 1u);
    EXPECT_EQ(seen.at("sqldb0:4").entry.status, 0);  // its record was too large to read
    // Each note names its shard and reason. The notes form one text, so each one is searched for
    // as a substring.
    for (const char* said : {"sqldb0: rows skipped (a key without an address or no whole-number res_id): 1",
                             "sqldb1: skipped: file is not a database", "sqldb2: skipped: no `resources`",
                             "sqldb3: skipped: no `resources`", "sqldb4: skipped: a column",
                             "sqldb5: skipped: no `resources`"})
        EXPECT_NE(notes.find(said), std::string::npos) << said << " in " << notes;
    // The gap at sqldb6 is not an error, and sqldb7 read cleanly, so neither is mentioned.
    EXPECT_EQ(notes.find("sqldb6"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("sqldb7"), std::string::npos) << notes;

    // The visit stops the reading.
    int visits = 0;
    // The visitor returns true on the first call (1 < 2) and false on the second (2 < 2), so
    // reading stops after two entries. ForEachSqliteEntry still returns true, because a stop asked
    // for by the visitor is not a failure.
    EXPECT_TRUE(ForEachSqliteEntry(dir.Path(), [&](const EmbeddedEntry&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
}

TEST(SqliteCache, FindsEveryEntryAgainByItsIdAndRefusesOtherIds)
{
    testsupport::TempDir dir;
    std::string why;
    ASSERT_TRUE(fx::WriteCacheFolder(dir.Path(), MixedShards(), &why)) << why;
    // Without notes, ReadFolder still fails the test if ForEachSqliteEntry reports failure.
    const auto seen = ReadFolder(dir.Path());
    ASSERT_FALSE(seen.empty());
    for (const auto& item : seen) {
        const std::string& id = item.first;
        const Seen& first = item.second;
        SCOPED_TRACE(id);
        int visits = 0;
        // The visitor returns false here, yet WithSqliteEntry must return true, so its result does
        // not depend on the visitor's answer.
        EXPECT_TRUE(WithSqliteEntry(
            dir.Path(), id,
            [&](const EmbeddedEntry& stored) {
                ++visits;
                EXPECT_EQ(stored.id, id);
                EXPECT_EQ(stored.entry.address, first.entry.address);
                EXPECT_EQ(stored.entry.status, first.entry.status);
                EXPECT_EQ(stored.entry.lastUsedMicros, first.entry.lastUsedMicros);
                EXPECT_EQ(ReadAll(stored.body), first.body);
                return false;
            },
            &why))
            << why;
        EXPECT_EQ(visits, 1);
    }

    // The first group is ids of the wrong shape: leading zeros, signs, trailing or inner text, a
    // second colon, a res_id of 2^63 that overflows int64, a shard number of 2^32, and path parts.
    // The second group is well-formed ids that name no readable entry.
    const char* refused[] = {
        "", "sqldb0", "sqldb0:", ":1", "sqldb:1", "sqldb00:1", "sqldb01:1", "SQLDB0:1", "sqldb0:01", "sqldb0:+1",
        "sqldb0:-0", "sqldb0:1x", "sqldb0: 1", "sqldb0:1:1", "sqldb0:9223372036854775808", "sqldb4294967296:1",
        "../sqldb0:1", "sqldb0/../sqldb0:1",
        "sqldb0:2",   // doomed
        "sqldb0:6",   // its key holds no address
        "sqldb0:99",  // gone
        "sqldb1:1",   // not a database
        "sqldb5:1",   // no resources table
        "sqldb6:1",   // no such shard
    };
    for (const char* id : refused) {
        SCOPED_TRACE(id);
        why.clear();
        EXPECT_FALSE(WithSqliteEntry(dir.Path(), id, [](const EmbeddedEntry&) {
            ADD_FAILURE() << "visited";
            return true;
        }, &why));
        // Every refusal comes with a reason, and the visitor is never called.
        EXPECT_FALSE(why.empty());
    }
}

TEST(SqliteCache, KnowsACacheFolderByItsIndexAndFirstShard)
{
    // A one-entry cache. Each case changes one file of a fresh copy and checks that all three
    // entry points agree on whether the folder is a cache.
    const fx::Shard shard = ShardOf(fx::ShardKind::Cache, {PatternResource("http://a.test/1.png", 10, 0)});
    struct Case {
        const char* name;
        const char* file;
        void (*change)(const fs::path& file);
        bool cache;
    };
    const auto keep = [](const fs::path&) {};
    const auto remove = [](const fs::path& file) { fs::remove(file); };
    const auto folder = [](const fs::path& file) { fs::remove(file); fs::create_directory(file); };
    // The file moves to a ".real" name and a relative link takes its place, so the bytes stay
    // reachable and only the link itself differs.
    const auto link = [](const fs::path& file) {
        fs::rename(file, file.string() + ".real");
        fs::create_symlink(file.filename().string() + ".real", file);
    };
    // Cutting index down keeps its leading bytes: kept to eight it passes, kept to seven it fails,
    // and eight other bytes fail. Renaming sqldb0 to sqldb1 shows that a later shard cannot stand
    // in for the first.
    const Case cases[] = {
        {"as written", "index", keep, true},
        {"index a link", "index", link, false},
        {"sqldb0 a link", "sqldb0", link, false},
        {"no index", "index", remove, false},
        {"sqldb1 but no sqldb0", "sqldb0",
         [](const fs::path& file) { fs::rename(file, file.parent_path() / "sqldb1"); }, false},
        {"index a folder", "index", folder, false},
        {"sqldb0 a folder", "sqldb0", folder, false},
        {"index of 7 bytes", "index", [](const fs::path& file) { fs::resize_file(file, 7); }, false},
        {"index of 8 bytes", "index", [](const fs::path& file) { fs::resize_file(file, 8); }, true},
        {"index of another cache", "index",
         [](const fs::path& file) { sx::WriteFile(file.string(), {'S', 'Q', 'L', 'c', 'a', 'c', 'h', 'e'}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // A fresh folder per case keeps one case's change from carrying into the next.
        ASSERT_TRUE(fx::WriteCacheFolder(dir.Path(), {shard}));
        c.change(fs::path(dir.Path()) / c.file);
        EXPECT_EQ(IsSqliteCacheFolder(dir.Path()), c.cache);
        std::string why;
        std::size_t visits = 0;
        // ++visits != 0 is always true, so the visitor never stops the reading. A recognised
        // folder gives exactly one visit and no reason; any other folder gives false, no visit and
        // a reason.
        EXPECT_EQ(ForEachSqliteEntry(dir.Path(), [&](const EmbeddedEntry&) { return ++visits != 0; }, &why), c.cache);
        EXPECT_EQ(visits, c.cache ? 1u : 0u);
        EXPECT_EQ(why.empty(), c.cache) << why;
        EXPECT_EQ(WithSqliteEntry(dir.Path(), "sqldb0:1", [](const EmbeddedEntry&) { return true; }), c.cache);
    }

    // A link above the shards is the user's, as a home folder that is a link.
    testsupport::TempDir dir;
    // The cache sits under "real", reached through a relative directory link named "link".
    ASSERT_TRUE(fx::WriteCacheFolder(dir.File("real"), {shard}));
    fs::create_directory_symlink("real", dir.File("link"));
    // A link on the path to the folder is followed, with or without a trailing slash, while a link
    // at index or at a shard is refused.
    EXPECT_EQ(ReadFolder(dir.File("link") + "/").size(), 1u);
    EXPECT_TRUE(WithSqliteEntry(dir.File("link"), "sqldb0:1", [](const EmbeddedEntry&) { return true; }));
}

} // namespace
