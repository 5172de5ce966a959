/*
 * Tests how SqliteCache reads response bodies that the fixture stores as blob rows in SQLite shard
 * files. The first test walks entries with ForEachSqliteEntry and reads each body as a ByteSource,
 * whole and in small ranges around every blob boundary. The second builds one shard per malformed
 * blob layout and checks, through both ReadFolder and WithSqliteEntry, how many bytes are kept and
 * whether the entry is marked truncated.
 */
#include "SqliteCache.h"

#include "SqliteCacheFixture.h"
#include "SqliteCacheTesting.h"
#include "SqliteShard.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {
using namespace sqlitecachetesting;

TEST(SqliteCache, ReadsBodiesSplitIntoBlobsInAnyRangeThroughAPathThatNeedsEncoding)
{
    struct Case {
        const char* address;
        std::int64_t size;
        std::size_t blobBytes;
        bool reversed;  // blob rows inserted last first
    };
    const Case cases[] = {
        {"http://a.test/empty", 0, 0, false},
        {"http://a.test/one-byte", 1, 0, false},
        {"http://a.test/one-blob.png", 19, 0, false},
        {"http://a.test/small-blobs.png", 1000, 7, false},
        {"http://a.test/reversed.png", 1000, 100, true},
        {"http://a.test/page-sized", 300'000, 65'536, false},
        // Larger than any value SQLite may load: read in ranges through the blob.
        {"http://a.test/over-the-value-limit", MaxSqliteValueBytes + 1, 0, false},
    };
    fx::Shard shard;
    for (const Case& c : cases) {
        shard.resources.push_back(PatternResource(c.address, c.size, c.blobBytes));
        if (c.reversed)
            std::reverse(shard.resources.back().blobs.begin(), shard.resources.back().blobs.end());
    }
    shard.resources[1].lastUsed = 0;  // falls back to the response time
    testsupport::TempDir dir;
    // The folder name holds ?, # and the text %25, so the path must be encoded correctly for the
    // shard to open.
    const std::string folder = dir.File("odd ?#%25 name");
    std::string why;
    ASSERT_TRUE(fx::WriteCacheFolder(folder, {shard}, &why)) << why;

    std::size_t index = 0;
    std::string notes;
    // The callback returns false to stop the walk if more entries arrive than there are cases;
    // entries are expected in case order, with ids sqldb0:1, sqldb0:2 and onward.
    ASSERT_TRUE(ForEachSqliteEntry(
        folder,
        [&](const EmbeddedEntry& stored) {
            EXPECT_LT(index, std::size(cases));
            if (index >= std::size(cases))
                return false;
            const Case& c = cases[index++];
            SCOPED_TRACE(c.address);
            EXPECT_EQ(stored.id, "sqldb0:" + std::to_string(index));
            EXPECT_EQ(stored.entry.address, c.address);
            EXPECT_EQ(stored.entry.status, 200);
            EXPECT_EQ(stored.entry.contentType, "image/png");
            EXPECT_EQ(stored.entry.contentEncoding, "gzip");
            // index is already incremented here, so index == 2 is the second resource, whose
            // zeroed lastUsed gives a time one second earlier.
            EXPECT_EQ(stored.entry.lastUsedMicros, index == 2 ? 1'797'129'509'000'000 : 1'797'129'510'000'000);
            EXPECT_FALSE(stored.entry.truncated);
            EXPECT_EQ(stored.entry.bodyOffset, 0u);
            EXPECT_EQ(stored.entry.bodyLength, static_cast<std::uint64_t>(c.size));
            const ByteSource& body = stored.body;
            EXPECT_EQ(body.Size(), static_cast<std::uint64_t>(c.size));
            // The whole body is compared only below 400'000 bytes, so the over-limit body is
            // checked only through the ranges below.
            if (c.size < 400'000) {
                EXPECT_EQ(ReadAll(body), Pattern(0, c.size));
            }
            // Ranges across every blob boundary (and the ends), and none past the end.
            const std::uint64_t step = c.blobBytes == 0 ? body.Size() : c.blobBytes;
            for (std::uint64_t edge = 0; step != 0 && edge <= body.Size(); edge += step) {
                const std::uint64_t begin = edge < 3 ? 0 : edge - 3;
                const std::uint64_t end = std::min(body.Size(), edge + 3);
                Bytes part(end - begin);
                EXPECT_TRUE(body.ReadAt(begin, part.data(), part.size())) << edge;
                EXPECT_EQ(part, Pattern(static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end))) << edge;
            }
            unsigned char byte = 0;
            // A read starting at the end, or at the largest offset where offset + 1 would
            // overflow, must fail.
            EXPECT_FALSE(body.ReadAt(body.Size(), &byte, 1));
            EXPECT_FALSE(body.ReadAt(std::numeric_limits<std::uint64_t>::max(), &byte, 1));
            return true;
        },
        &notes))
        << notes;
    EXPECT_EQ(index, std::size(cases));
    EXPECT_EQ(notes, "");
}

// Blob rows as stored; bytes follow the pattern over [start, end) unless given.
fx::Blob B(std::int64_t start, std::int64_t end)
{
    // A well-formed row: the bytes are the pattern over exactly [start, end).
    return {start, end, Pattern(start, end)};
}
fx::Blob B(std::int64_t start, std::int64_t end, std::int64_t bytes)
{
    // Stores the pattern over [start, start + bytes), so the blob's length can disagree with its
    // range, as in B(10, 5, 0) or B(0, 10, 12).
    return {start, end, Pattern(start, start + bytes)};
}

TEST(SqliteCache, CutsTheBodyWhereItsBlobsOrBodyEndLie)
{
    struct Case {
        const char* name;
        std::vector<fx::Blob> blobs;
        std::int64_t bodyEnd;
        std::uint64_t size;
        bool cut;
        std::string sql = "";  // run on the shard afterwards
    };
    // size is the count of leading bytes kept and cut the expected truncated flag: a gap, overlap,
    // bad start or wrong-length blob keeps only the blobs before it; body_end below the blobs
    // shortens the body without a cut, while body_end beyond them keeps all 20 bytes but marks a
    // cut. Blob rows of other resource ids change nothing.
    const Case cases[] = {
        {"whole", {B(0, 10), B(10, 20)}, 20, 20, false},
        {"body_end within the blobs", {B(0, 10), B(10, 20)}, 15, 15, false},
        {"body_end past the blobs", {B(0, 10), B(10, 20)}, 30, 20, true},
        {"body_end at the largest number", {B(0, 10), B(10, 20)}, std::numeric_limits<std::int64_t>::max(), 20, true},
        {"negative body_end", {B(0, 10)}, -1, 0, true},
        {"body_end not a number", {B(0, 10)}, 10, 0, true, "UPDATE resources SET body_end = 'ten'"},
        {"no blobs", {}, 5, 0, true},
        {"gap", {B(0, 10), B(12, 20)}, 20, 10, true},
        {"overlap", {B(0, 10), B(5, 20)}, 20, 10, true},
        {"first blob not at 0", {B(3, 10)}, 10, 0, true},
        {"negative start", {B(-5, 5, 10)}, 5, 0, true},
        {"end before start", {B(0, 10), B(10, 5, 0)}, 20, 10, true},
        {"blob shorter than its range", {B(0, 10), B(10, 20, 8)}, 20, 10, true},
        {"blob longer than its range", {B(0, 10, 12), B(10, 20)}, 20, 0, true},
        {"start not a number", {B(0, 10), B(10, 20)}, 20, 10, true, "UPDATE blobs SET start = 'x' WHERE start = 10"},
        {"blob stored as text", {B(0, 10), B(10, 20)}, 20, 10, true,
         "UPDATE blobs SET blob = '0123456789' WHERE start = 10"},
        {"blobs of other rows around", {B(0, 10), B(10, 20)}, 20, 20, false,
         "INSERT INTO blobs(res_id, start, end, check_sum, blob) VALUES"
         " (0, 0, 3, 0, x'010203'), (2, 0, 3, 0, x'010203'), (-1, 10, 13, 0, x'010203')"},
    };
    std::vector<fx::Shard> shards;
    for (const Case& c : cases) {
        fx::Resource resource = PatternResource("http://a.test/x.png", 0, 0);
        resource.blobs = c.blobs;
        resource.bodyEnd = c.bodyEnd;
        // One shard per case, with the case's SQL run after writing, so each entry is the first
        // resource of its shard: case i gets the id sqldb followed by i and :1.
        shards.push_back(ShardOf(fx::ShardKind::Cache, {resource}, c.sql));
    }
    testsupport::TempDir dir;
    std::string why;
    ASSERT_TRUE(fx::WriteCacheFolder(dir.Path(), shards, &why)) << why;
    const auto seen = ReadFolder(dir.Path());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string id = "sqldb" + std::to_string(i) + ":1";
        ASSERT_EQ(seen.count(id), 1u);
        EXPECT_EQ(seen.at(id).entry.bodyLength, c.size);
        EXPECT_EQ(seen.at(id).entry.truncated, c.cut);
        EXPECT_EQ(seen.at(id).body, Pattern(0, static_cast<std::int64_t>(c.size)));
        // The same entry read again by id must agree with the folder walk.
        EXPECT_TRUE(WithSqliteEntry(dir.Path(), id, [&](const EmbeddedEntry& stored) {
            EXPECT_EQ(stored.entry.bodyLength, c.size);
            EXPECT_EQ(stored.entry.truncated, c.cut);
            EXPECT_EQ(ReadAll(stored.body), Pattern(0, static_cast<std::int64_t>(c.size)));
            return true;
        }));
    }
}

} // namespace
