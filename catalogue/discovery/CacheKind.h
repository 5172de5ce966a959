#pragma once
// The kinds of web cache Glintrove reads, and which one a search reads.

#include <cstdint>
#include <string>
#include <string_view>

enum class CacheKind : std::uint8_t {
    Wine,      // the Internet Explorer cache of a Wine prefix: *.bin files or PNG files without extension
    Firefox,   // a Firefox-family cache2 folder: one file an entry under entries/
    Chromium,  // a Chromium-family Simple Cache folder: <hash>_0 files
};

// How a cache keeps its entries. Chromium has three formats: the Simple
// Cache (a file per entry, Linux today), the blockfile format (Windows, and
// so programs run under Wine) and an SQLite one it is trying out.
enum class EntryStore : std::uint8_t {
    File,       // one file per entry: Wine, Firefox, Chromium's Simple Cache
    Blockfile,  // Chromium's index, data_0 to data_3 and f_ files
    Sqlite,     // Chromium's index and sqldb shards
};

// "wine", "firefox", "chromium": the words glintrove-cli prints and takes.
std::string_view CacheKindWord(CacheKind kind);

// The cache a search reads. A Wine cache with no folder is the one the
// prefix's registry names, as the window has always searched it.
struct CacheChoice {
    CacheKind kind = CacheKind::Wine;
    std::string folder;  // Wine: the Content.IE5 folder; Firefox: cache2; Chromium: the folder of the _0 files
    std::string name;    // as a menu shows it ("Chromium (Default)"); may be empty
    EntryStore store = EntryStore::File;
    bool operator==(const CacheChoice&) const = default;
};
