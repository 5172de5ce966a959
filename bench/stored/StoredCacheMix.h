#pragma once
// The responses of a busy browser cache, for the benches of the caches whose
// entries live inside the cache's own files (Chromium's blockfile and SQLite
// formats): a fifth PNG pictures, the rest pages, scripts, styles, JSON and
// other pictures, many text bodies content-encoded (gzip, Brotli, zstd), a
// few PNGs too, and a few error pages. Body sizes spread over the ranges a
// blockfile cache stores in each of its block sizes, some large enough for a
// file of their own. Every figure comes from a fixed seed, so each run writes
// the same caches.

#include "SimpleCacheFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace storedbench {

struct MixedEntry {
    std::string key;
    simplecachefixture::Response response;
    const std::vector<unsigned char>* body = nullptr;  // shared: bodies repeat across entries
    std::int64_t lastUsed = 0;                         // Chromium time
    bool png = false;                                  // its decoded body starts with the PNG signature
};

class CacheMix {
public:
    // Makes the pool of bodies the entries share.
    CacheMix();

    // The first count entries of the mix (the same prefix for any count).
    std::vector<MixedEntry> Entries(int count) const;

private:
    std::vector<std::vector<std::vector<unsigned char>>> pools_;  // per kind, the bodies it draws from
};

// Writes the entries as a blockfile cache in folder; false, with *why, on
// failure (also when a block file would need more blocks than one holds).
bool WriteBlockfileMix(const std::string& folder, const std::vector<MixedEntry>& entries, std::string* why);

// Writes the entries as an SQLite cache of `shards` shards in folder, each
// entry in the shard its key's hash names and its body in one blob, as the
// browser writes them; false, with *why, on failure.
bool WriteSqliteMix(const std::string& folder, const std::vector<MixedEntry>& entries, int shards, std::string* why);

} // namespace storedbench
