/*
 * Checks ParseSimpleCacheIndex against index files that the fixture builds with BuildIndex from
 * ThreeEntries, expecting a map from each entry hash to its last-use time in microseconds. The
 * tests cover accepted versions, entries dropped for unusable times, single-field damage and
 * truncation. A final sweep over every prefix length checks that only entries lying wholly inside
 * the prefix come back.
 */
#include "SimpleCacheIndex.h"

#include "SimpleCacheFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace {
namespace fx = simplecachefixture;
using Bytes = std::vector<unsigned char>;
using Map = std::unordered_map<std::uint64_t, std::int64_t>;

// Three entries with times given in whole seconds, the hashes including the largest and smallest
// nonzero 64-bit values; the third field (680, 3479, 1 << 20) never appears in the expected map,
// so only hash and time are checked.
fx::Index ThreeEntries(std::uint32_t version = 9)
{
    fx::Index index;
    index.version = version;
    index.entries = {
        {0x22851b1b04d719e8u, fx::ChromiumTime(1'797'129'509), 680},
        {0xffffffffffffffffu, fx::ChromiumTime(1'600'000'000), 3479},
        {0x0000000000000001u, fx::ChromiumTime(1'800'000'000), 1 << 20},
    };
    return index;
}

// What any intact index from ThreeEntries parses to: each time is the seconds passed to
// ChromiumTime multiplied by 1'000'000, so 1'797'129'509 becomes 1'797'129'509'000'000.
const Map kThree = {
    {0x22851b1b04d719e8u, 1'797'129'509'000'000},
    {0xffffffffffffffffu, 1'600'000'000'000'000},
    {0x0000000000000001u, 1'800'000'000'000'000},
};

// Where the first entry starts: the header has a reason field from version 7.
std::size_t FirstEntry(std::uint32_t version) { return version >= 7 ? 40 : 36; }

TEST(SimpleCacheIndex, ReadsEveryKnownVersion)
{
    // Versions 6 to 9 all read the same three entries, though from version 7 the header is four
    // bytes longer.
    for (std::uint32_t version : {6u, 7u, 8u, 9u}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(ParseSimpleCacheIndex(fx::BuildIndex(ThreeEntries(version))), kThree);
    }
    // Versions outside 6 to 9 give an empty map rather than a partial read, 0 and the 32-bit
    // maximum included.
    for (std::uint32_t version : {0u, 5u, 10u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        EXPECT_TRUE(ParseSimpleCacheIndex(fx::BuildIndex(ThreeEntries(version))).empty());
    }
    // An index with no entries also reads as empty.
    EXPECT_TRUE(ParseSimpleCacheIndex(fx::BuildIndex(fx::Index{})).empty());
}

TEST(SimpleCacheIndex, LeavesOutEntriesWithoutAUsableTime)
{
    fx::Index index = ThreeEntries();
    index.entries[0].lastUsed = 0;                                   // Chromium's null time
    index.entries[1].lastUsed = std::numeric_limits<std::int64_t>::min();  // cannot be converted
    EXPECT_EQ(ParseSimpleCacheIndex(fx::BuildIndex(index)), (Map{{0x0000000000000001u, 1'800'000'000'000'000}}));
}

TEST(SimpleCacheIndex, GivesWhatIsWhollyThereWhenDamaged)
{
    const Map firstTwo = {{0x22851b1b04d719e8u, 1'797'129'509'000'000}, {0xffffffffffffffffu, 1'600'000'000'000'000}};
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        Map read;
    };
    // Damage goes to byte 0 (payload size), 4 (CRC), 8 (magic) or 20 (64-bit count); at version 9
    // the three 24-byte entries span bytes 40 to 112. Count and payload size can only shorten the
    // read: a count of 2^64 - 1 still yields the three present entries, while a payload size of 40
    // + 2 * 24 + 20 - 8 = 100 ends inside the third entry and leaves two.
    const Case cases[] = {
        {"intact", [](Bytes&) {}, kThree},
        {"wrong magic", [](Bytes& b) { b[8] ^= 1; }, {}},
        {"wrong CRC: not checked", [](Bytes& b) { b[4] ^= 1; }, kThree},
        {"count of two", [](Bytes& b) { fx::PutU64(b, 20, 2); }, firstTwo},
        {"count of zero", [](Bytes& b) { fx::PutU64(b, 20, 0); }, {}},
        {"count near 2^64", [](Bytes& b) { fx::PutU64(b, 20, ~std::uint64_t{0}); }, kThree},
        {"payload size past the end", [](Bytes& b) { fx::PutU32(b, 0, 0xFFFFFFF0u); }, kThree},
        {"payload size ending in the third entry", [](Bytes& b) { fx::PutU32(b, 0, 40 + 2 * 24 + 20 - 8); }, firstTwo},
        {"payload size ending in the header", [](Bytes& b) { fx::PutU32(b, 0, 20); }, {}},
        {"cut in the third entry", [](Bytes& b) { b.resize(40 + 2 * 24 + 23); }, firstTwo},
        {"cut after the header", [](Bytes& b) { b.resize(40); }, {}},
        {"cut in the header", [](Bytes& b) { b.resize(30); }, {}},
        {"nothing", [](Bytes& b) { b.clear(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = fx::BuildIndex(ThreeEntries());
        c.damage(bytes);
        EXPECT_EQ(ParseSimpleCacheIndex(bytes), c.read);
    }
}

TEST(SimpleCacheIndex, ReadsTheWholeEntriesBeforeEveryCut)
{
    for (std::uint32_t version : {6u, 9u}) {
        const Bytes whole = fx::BuildIndex(ThreeEntries(version));
        for (std::size_t size = 0; size <= whole.size(); ++size) {
            SCOPED_TRACE(size);
            const Map read = ParseSimpleCacheIndex(std::span(whole).first(size));
            const std::size_t first = FirstEntry(version);
            // An entry counts only if all 24 of its bytes are present: at version 9 a 100-byte
            // prefix holds (100 - 40) / 24 = 2 whole entries, at version 6 (100 - 36) / 24 = 2 as
            // well, and a prefix shorter than the header holds none.
            const std::size_t wholeEntries = size < first ? 0 : std::min<std::size_t>(3, (size - first) / 24);
            EXPECT_EQ(read.size(), wholeEntries);
            for (const auto& [hash, time] : read)
                EXPECT_EQ(kThree.at(hash), time);
        }
    }
}

} // namespace
