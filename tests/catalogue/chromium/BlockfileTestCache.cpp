/*
 * Helpers shared by the blockfile tests. MakeEntry and ChainOfFour describe caches for the fixture
 * to build, and WalkFolder and WalkFiles run ForEachBlockfileEntry and keep each visit through
 * Take. Id and AddressesOf turn addresses and walks into the strings the tests compare.
 */
#include "BlockfileTestCache.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace blockfiletest {
namespace {
namespace fx = blockfilefixture;

// The 8-byte PNG signature, then the length 13 and the type IHDR that open a PNG's first chunk.
const Bytes kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

} // namespace

std::string Id(std::uint32_t address)
{
    // Eight hex digits and the closing NUL fit in 12 bytes; 0xA0010015 becomes a0010015.
    char id[12];
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(address));
    return id;
}

fx::Entry MakeEntry(const std::string& url, std::size_t bodyBytes, fx::Storage storage)
{
    fx::Entry entry;
    entry.key = "1/0/_dk_http://a.test http://a.test " + url;
    entry.body = kPng;
    entry.body.resize(bodyBytes, static_cast<unsigned char>(url.size()));
    entry.bodyStorage = storage;
    entry.response.headers = {{"Content-Type", "image/png"}, {"Content-Encoding", "GZip"}};
    return entry;
}

Seen Take(const EmbeddedEntry& stored)
{
    Seen seen{stored.id, stored.entry, Bytes(stored.entry.bodyLength)};
    seen.entry.lastUsedMicros = stored.LastUsedMicros();
    EXPECT_TRUE(stored.body.ReadAt(stored.entry.bodyOffset, seen.body.data(), seen.body.size())) << stored.id;
    return seen;
}

Walked WalkFolder(const std::string& folder)
{
    Walked walked;
    walked.ok = ForEachBlockfileEntry(folder, [&](const EmbeddedEntry& stored) {
        walked.seen.push_back(Take(stored));
        return true;
    }, &walked.why);
    return walked;
}

Walked WalkFiles(const fx::Files& files)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(fx::WriteCache(dir.Path(), files));
    return WalkFolder(dir.Path());
}

fx::Cache ChainOfFour()
{
    fx::Cache cache;
    // A single bucket, so all four entries share one chain, walked in the order listed.
    cache.tableLength = 1;
    cache.entries = {MakeEntry("http://a.test/0.png", 100), MakeEntry("http://a.test/1.png", 2000),
                     MakeEntry("http://a.test/2.png", 50, fx::Storage::SeparateFile), MakeEntry("http://a.test/3.png", 100)};
    return cache;
}

std::vector<std::string> AddressesOf(const Walked& walked)
{
    std::vector<std::string> addresses;
    for (const Seen& seen : walked.seen)
        addresses.push_back(seen.entry.address);
    return addresses;
}

} // namespace blockfiletest
