#pragma once
// Shared pieces of the blockfile cache tests: entries the fixture writes, and
// walks that keep what each visit gave.

#include "BlockfileCache.h"
#include "BlockfileCacheFixture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace blockfiletest {

using Bytes = std::vector<unsigned char>;

// The id ForEachBlockfileEntry gives the entry at address.
std::string Id(std::uint32_t address);

// An entry with the key "1/0/_dk_http://a.test http://a.test <url>", a body
// of bodyBytes starting as a PNG file does, and a PNG response sent with
// "Content-Encoding: GZip".
blockfilefixture::Entry MakeEntry(const std::string& url, std::size_t bodyBytes,
                                  blockfilefixture::Storage storage = blockfilefixture::Storage::Auto);

// Four entries in one chain, http://a.test/0.png to 3.png: bodies in data_1,
// data_2, an f_ file, data_1.
blockfilefixture::Cache ChainOfFour();

struct Seen {
    std::string id;
    WebCacheEntry entry;
    Bytes body;
};

// What a visit gave, with its body read.
Seen Take(const EmbeddedEntry& stored);

struct Walked {
    bool ok = false;
    std::string why;
    std::vector<Seen> seen;
};

Walked WalkFolder(const std::string& folder);
// Writes files into a fresh folder and walks it.
Walked WalkFiles(const blockfilefixture::Files& files);
std::vector<std::string> AddressesOf(const Walked& walked);

} // namespace blockfiletest
