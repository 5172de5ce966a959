#pragma once
// Writes Chromium blockfile caches for tests, benchmarks and fuzzing seeds:
// `index`, the block files `data_0` (rankings nodes), `data_1` to `data_3`
// (256-byte, 1 KiB and 4 KiB blocks) and `f_xxxxxx` files, each entry's
// streams placed by size as Chromium places them. Block files are only as
// long as the blocks they use, so an address one block further is past the
// end. Where each entry went is exposed, and named kinds of damage can be
// done to a built cache.

#include "SimpleCacheFixture.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace blockfilefixture {

inline constexpr std::uint32_t IndexMagic = 0xC103CAC3u;
inline constexpr std::uint32_t BlockMagic = 0xC104CAC3u;
inline constexpr std::uint32_t Version2_0 = 0x20000;
inline constexpr std::uint32_t Version2_1 = 0x20001;
inline constexpr std::uint32_t Version3_0 = 0x30000;
inline constexpr std::size_t IndexHeaderBytes = 368;
inline constexpr std::size_t BlockHeaderBytes = 8192;

// Fields of an entry's first block, from its start.
inline constexpr std::size_t EntryHash = 0;
inline constexpr std::size_t EntryNext = 4;
inline constexpr std::size_t EntryRankings = 8;
inline constexpr std::size_t EntryState = 20;
inline constexpr std::size_t EntryKeyLength = 32;
inline constexpr std::size_t EntryLongKey = 36;
inline constexpr std::size_t EntryDataSizes = 40;      // i32 [4]
inline constexpr std::size_t EntryDataAddresses = 56;  // u32 [4]
inline constexpr std::size_t EntryFlags = 72;
inline constexpr std::size_t EntryKey = 96;

inline constexpr std::uint32_t StateNormal = 0;
inline constexpr std::uint32_t StateEvicted = 1;
inline constexpr std::uint32_t StateDoomed = 2;

enum class Storage {
    Auto,          // as Chromium: 256-byte blocks under 1 KiB, 1 KiB blocks under 4 KiB, 4 KiB blocks up to 16 KiB, else a file
    SeparateFile,  // an f_ file whatever the size
};

struct Entry {
    std::string key = "1/0/_dk_http://example.test http://example.test http://example.test/a.png";
    simplecachefixture::Response response;
    std::vector<unsigned char> body;
    Storage bodyStorage = Storage::Auto;
    std::uint32_t state = StateNormal;
    std::uint32_t flags = 0;
    std::int64_t lastUsed = simplecachefixture::ChromiumTime(1'797'129'600);  // in the rankings node
};

struct Cache {
    std::uint32_t version = Version3_0;
    std::uint32_t tableLength = 16;  // a power of two; 1 puts every entry in one chain
    std::vector<Entry> entries;
};

// Where BuildCache put an entry: cache addresses, 0 for none.
struct Placed {
    std::uint32_t address = 0;  // the entry's first block; its id in hex
    std::uint32_t bucket = 0;
    std::uint32_t rankings = 0;
    std::uint32_t stream0 = 0;
    std::uint32_t body = 0;
    std::uint32_t longKey = 0;
};

// File name -> contents.
using Files = std::map<std::string, std::vector<unsigned char>>;

// A whole cache: entries go into bucket HashOfKey(key) & (tableLength - 1),
// chained in the order given. Keys longer than 927 bytes are stored at an
// address of their own, as Chromium stores them.
Files BuildCache(const Cache& cache, std::vector<Placed>* placed = nullptr);

enum class Damage {
    ChainLoop,            // the entry's next leads back to the first entry of its chain
    LeftOutOfChain,       // the chain goes from the entry before it to the one after it
    BodyPastEnd,          // the body's first block lies just past its file's end (an f_ body: one byte longer than its file)
    BodyFileMissing,      // the file that holds the body is left out
    KeyLongerThanBlocks,  // the key's length one more than its blocks hold, with no long key
    Doomed,               // the entry's state is 2
    Data1Truncated,       // data_1 ends in the middle of the entry's first block
};
void Apply(Damage damage, Files& files, const std::vector<Placed>& placed, std::size_t entry);

// The file an address names ("data_1", "f_000001") and where its bytes start.
std::string FileNameOf(std::uint32_t address);
std::size_t OffsetOf(std::uint32_t address);

// A stable, well spread hash of a key. Chromium uses its own hash; the reader
// only needs the entry to sit in the bucket its hash names.
std::uint32_t HashOfKey(const std::string& key);

// Writes every file into folder (created when missing); false on failure.
bool WriteCache(const std::string& folder, const Files& files);

} // namespace blockfilefixture
