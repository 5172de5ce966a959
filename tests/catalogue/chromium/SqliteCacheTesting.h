#pragma once
// What the tests of the SQLite cache reader share: reading a whole folder into
// copies, and bodies whose every byte is known.

#include "SqliteCache.h"
#include "SqliteCacheFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sqlitecachetesting {
namespace fx = sqlitecachefixture;
namespace sx = simplecachefixture;
using Bytes = std::vector<unsigned char>;

// What a visit saw, copied out: the body lives only as long as the visit.
struct Seen {
    std::string id;
    WebCacheEntry entry;
    Bytes body;
};

inline Bytes ReadAll(const ByteSource& source)
{
    Bytes bytes(source.Size());
    EXPECT_TRUE(source.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

inline std::map<std::string, Seen> ReadFolder(const std::string& folder, std::string* notes = nullptr)
{
    std::map<std::string, Seen> seen;
    std::string why;
    EXPECT_TRUE(ForEachSqliteEntry(
        folder,
        [&](const EmbeddedEntry& stored) {
            EXPECT_EQ(seen.count(stored.id), 0u) << stored.id;
            seen[stored.id] = {stored.id, stored.entry, ReadAll(stored.body)};
            return true;
        },
        &why))
        << why;
    if (notes)
        *notes = why;
    return seen;
}

// Byte i of every test body.
inline Bytes Pattern(std::int64_t begin, std::int64_t end)
{
    Bytes bytes;
    for (std::int64_t i = begin; i < end; ++i)
        bytes.push_back(static_cast<unsigned char>(i % 251));
    return bytes;
}

inline fx::Resource PatternResource(const std::string& address, std::int64_t size, std::size_t blobBytes)
{
    sx::Response response;
    response.headers = {{"Content-Type", "image/png"}, {"Content-Encoding", "GZIP "}};
    return fx::MakeResource("1/0/_dk_http://a.test http://a.test " + address, response, Pattern(0, size), blobBytes);
}

inline fx::Shard ShardOf(fx::ShardKind kind, std::vector<fx::Resource> resources = {}, std::string sql = "")
{
    fx::Shard shard;
    shard.kind = kind;
    shard.resources = std::move(resources);
    shard.sql = std::move(sql);
    return shard;
}

} // namespace sqlitecachetesting
