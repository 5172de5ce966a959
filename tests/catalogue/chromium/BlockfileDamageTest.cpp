// ForEachBlockfileEntry and WithBlockfileEntry on damaged caches: each kind
// of damage costs only the entries it reaches, and an id is found again
// exactly when the walk lists it.
#include "BlockfileCache.h"

#include "BlockfileCacheFixture.h"
#include "BlockfileTestCache.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fx = blockfilefixture;
namespace sc = simplecachefixture;
using namespace blockfiletest;

// Each case damages a fresh ChainOfFour cache and then checks three things. The walk must still
// succeed. It must list exactly the named entries, in chain order. Looking up each placed entry by
// id must succeed exactly when the walk listed it. The test expects ok to be true even when
// nothing is listed, as with data_1 missing or a bad data_1 header.
TEST(BlockfileCache, LosesOnlyTheEntriesThatDamageReaches)
{
    using Files = fx::Files;
    using Placed = std::vector<fx::Placed>;
    // Builds a case action that hands the damage kind and the entry's index in ChainOfFour to
    // fx::Apply. The inner lambda captures by value because it is stored in the cases array after
    // this factory has returned.
    const auto damage = [](fx::Damage d, std::size_t entry) {
        return [=](Files& f, const Placed& p) { fx::Apply(d, f, p, entry); };
    };
    // Overwrites one 32-bit field of an entry's record in data_1. The record is found from the
    // entry's placed address, and field is a byte offset inside it, so EntryDataSizes + 4 names
    // the size slot after the first.
    const auto entryField = [](std::size_t entry, std::size_t field, std::uint32_t value) {
        return [=](Files& f, const Placed& p) {
            sc::PutU32(f.at("data_1"), fx::OffsetOf(p[entry].address) + field, value);
        };
    };
    // Writes a 32-bit value at a fixed byte offset of a named file and ignores where entries were
    // placed; the cases use it on file headers at offsets 0, 4, 8 and 12.
    const auto headerField = [](const char* file, std::size_t at, std::uint32_t value) {
        return [=](Files& f, const Placed&) { sc::PutU32(f.at(file), at, value); };
    };
    // visited holds indexes into ChainOfFour, so {0, 2, 3} expects 0.png, 2.png and 3.png in that
    // order and nothing else.
    struct Case {
        const char* name;
        std::function<void(Files&, const Placed&)> apply;
        std::vector<int> visited;  // entries of ChainOfFour, in order
    };
    // Damage to a link cuts the chain after the entry that holds it. Damage to one entry's key,
    // body or state drops that entry alone, and the walk goes on to the next. A link back to an
    // entry already seen ends the walk without listing anything twice.
    const Case cases[] = {
        {"intact", [](Files&, const Placed&) {}, {0, 1, 2, 3}},
        {"the last entry leads back to the first", damage(fx::Damage::ChainLoop, 3), {0, 1, 2, 3}},
        {"the second entry leads back to the first", damage(fx::Damage::ChainLoop, 1), {0, 1}},
        {"an entry leads to itself",
         [](Files& f, const Placed& p) { sc::PutU32(f.at("data_1"), fx::OffsetOf(p[0].address) + fx::EntryNext, p[0].address); },
         {0}},
        {"body in data_2 past its end", damage(fx::Damage::BodyPastEnd, 1), {0, 2, 3}},
        {"body in an f_ file longer than the file", damage(fx::Damage::BodyPastEnd, 2), {0, 1, 3}},
        {"body's f_ file missing", damage(fx::Damage::BodyFileMissing, 2), {0, 1, 3}},
        {"data_2 missing", damage(fx::Damage::BodyFileMissing, 1), {0, 2, 3}},
        {"key longer than its block", damage(fx::Damage::KeyLongerThanBlocks, 0), {1, 2, 3}},
        {"doomed", damage(fx::Damage::Doomed, 2), {0, 1, 3}},
        {"evicted", entryField(1, fx::EntryState, fx::StateEvicted), {0, 2, 3}},
        {"state beyond doomed", entryField(1, fx::EntryState, 7), {0, 2, 3}},
        {"a piece of sparse data", entryField(3, fx::EntryFlags, 2), {0, 1, 2}},
        {"data_1 ends inside the third entry", damage(fx::Damage::Data1Truncated, 2), {0, 1}},
        {"data_1 missing", [](Files& f, const Placed&) { f.erase("data_1"); }, {}},
        {"next past data_1's end", entryField(1, fx::EntryNext, 0xA001FFFFu), {0, 1}},
        {"next into data_7, which is missing", entryField(1, fx::EntryNext, 0xA0070000u), {0, 1}},
        {"next names 1 KiB blocks", entryField(1, fx::EntryNext, 0xB0020000u), {0, 1}},
        {"next not in use", entryField(1, fx::EntryNext, 0x20010000u), {0, 1}},
        {"next with a reserved bit", entryField(1, fx::EntryNext, 0xA4010000u), {0, 1}},
        {"key length 0", entryField(2, fx::EntryKeyLength, 0), {0, 1, 3}},
        {"key length negative", entryField(2, fx::EntryKeyLength, 0x80000000u), {0, 1, 3}},
        {"long key past data_1's end", entryField(2, fx::EntryLongKey, 0xA001FFFFu), {0, 1, 3}},
        {"long key in a rankings block", entryField(2, fx::EntryLongKey, 0x90000000u), {0, 1, 3}},
        {"key without an address", entryField(2, fx::EntryKeyLength, 8), {0, 1, 3}},
        {"body size negative", entryField(0, fx::EntryDataSizes + 4, 0xFFFFFFFFu), {1, 2, 3}},
        {"body larger than its blocks", entryField(0, fx::EntryDataSizes + 4, 257), {1, 2, 3}},
        {"body without an address", entryField(0, fx::EntryDataAddresses + 4, 0), {1, 2, 3}},
        {"body in the rankings file", entryField(0, fx::EntryDataAddresses + 4, 0x90000000u), {1, 2, 3}},
        {"data_1 with a wrong magic", headerField("data_1", 0, 0xC104CAC4u), {}},
        {"data_1 of version 1", headerField("data_1", 4, 0x10000), {}},
        {"data_1 saying it is data_2", headerField("data_1", 8, 2), {}},
        {"data_2 saying its blocks are 256 bytes", headerField("data_2", 12, 256), {0, 2, 3}},
        {"data_2 shorter than its header", [](Files& f, const Placed&) { f.at("data_2").resize(8000); }, {0, 2, 3}},
    };
    // Every case rebuilds the cache and its files from scratch, so no damage carries over into the
    // next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fx::Cache cache = ChainOfFour();
        std::vector<fx::Placed> placed;
        // BuildCache records where each entry went, and placed[i] belongs to cache.entries[i]; the
        // damage lambdas rely on this when they index p[entry].
        fx::Files files = fx::BuildCache(cache, &placed);
        // Damage is applied to the bytes in memory, before anything reaches disk.
        c.apply(files, placed);
        testsupport::TempDir dir;
        ASSERT_TRUE(fx::WriteCache(dir.Path(), files));
        const Walked walked = WalkFolder(dir.Path());
        EXPECT_TRUE(walked.ok) << walked.why;
        std::vector<std::string> expected;
        for (const int i : c.visited)
            expected.push_back("http://a.test/" + std::to_string(i) + ".png");
        // Compared as vectors, so order counts: the walk must report entries in chain order.
        EXPECT_EQ(AddressesOf(walked), expected);
        for (const Seen& seen : walked.seen)
            EXPECT_EQ(seen.body.size(), seen.entry.bodyLength);
        // An id is found again exactly when the walk gave it.
        for (const fx::Placed& place : placed) {
            // Id writes the address as eight lowercase hex digits, the same form the walk reports
            // as an entry's id.
            const std::string id = Id(place.address);
            const bool listed = std::any_of(walked.seen.begin(), walked.seen.end(),
                                            [&](const Seen& seen) { return seen.id == id; });
            std::string why;
            int visits = 0;
            // The callback counts its calls and returns true. The lookup's own result must match
            // whether the walk listed the id, so an entry the walk drops is refused by the lookup
            // too, and the reverse.
            EXPECT_EQ(WithBlockfileEntry(dir.Path(), id, [&](const EmbeddedEntry&) { return ++visits != 0; }, &why), listed)
                << id;
            EXPECT_EQ(visits, listed ? 1 : 0);
            // why stays empty on success and must carry a reason on every refusal.
            EXPECT_EQ(why.empty(), listed);
        }
    }
}

// Extends the chain with two entries that are written but must not be reachable. The four chained
// ids must be found. Mangled ids, addresses of blocks that hold no entry and ids in missing files
// must all be refused.
TEST(BlockfileCache, FindsAnEntryAgainByItsIdAndNothingElse)
{
    fx::Cache cache = ChainOfFour();
    // Four buckets instead of ChainOfFour's one, so a hash raised by one can name a bucket other
    // than the one the entry sits in.
    cache.tableLength = 4;
    // These become placed[4] and placed[5]; their 10-byte bodies hold only part of MakeEntry's
    // 16-byte PNG prefix.
    cache.entries.push_back(MakeEntry("http://a.test/left-out.png", 10));
    cache.entries.push_back(MakeEntry("http://a.test/rehashed.png", 10));
    std::vector<fx::Placed> placed;
    fx::Files files = fx::BuildCache(cache, &placed);
    // One entry is left out of its chain; another's hash now names another bucket.
    const fx::Placed& leftOut = placed[4];
    const fx::Placed& rehashed = placed[5];
    // Entry 4 is written but not linked into any chain.
    fx::Apply(fx::Damage::LeftOutOfChain, files, placed, 4);
    // Stores the real hash plus one and leaves the rest of the record intact; the lookup below
    // must still refuse this id.
    sc::PutU32(files.at("data_1"), fx::OffsetOf(rehashed.address) + fx::EntryHash,
               fx::HashOfKey(cache.entries[5].key) + 1);
    testsupport::TempDir dir;
    ASSERT_TRUE(fx::WriteCache(dir.Path(), files));

    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        int visits = 0;
        std::string why;
        // The callback returns false, yet the lookup is expected to return true. So its result
        // reports that the entry was found, not what the callback returned.
        EXPECT_TRUE(WithBlockfileEntry(dir.Path(), Id(placed[i].address), [&](const EmbeddedEntry& stored) {
            ++visits;
            const Seen seen = Take(stored);
            EXPECT_EQ(seen.id, Id(placed[i].address));
            EXPECT_EQ(seen.entry.address, "http://a.test/" + std::to_string(i) + ".png");
            // Bodies are compared byte for byte with what MakeEntry built.
            EXPECT_TRUE(seen.body == cache.entries[i].body);
            return false;
        }, &why)) << why;
        EXPECT_EQ(visits, 1);
    }

    // The id of entry 0, the base most refused ids are made from.
    const std::string first = Id(placed[0].address);
    // Built by appending: "A" + first.substr(1) makes GCC 12 at -O3 warn of an overlapping copy.
    const std::string refused[] = {
        "", std::string("A").append(first, 1), first.substr(1), first + "0", std::string(" ").append(first, 1),
        first.substr(0, 7) + "g",
        Id(leftOut.address), Id(rehashed.address),
        Id(placed[0].stream0),   // 256-byte blocks, but no entry's
        Id(placed[0].rankings),  // a rankings node
        Id(placed[2].body),      // an f_ file
        Id(placed[0].address & 0x7FFFFFFFu),  // not in use
        "a001ffff",              // past data_1's end
        "a0070000",              // in a missing data_7
    };
    // Each must be refused. The list holds an empty id and the first digit replaced by an
    // uppercase A, where Id writes lowercase. It holds seven and nine digits, a leading space and
    // a last digit g. It also holds the two unreachable entries and addresses of blocks or files
    // that hold no entry.
    for (const std::string& id : refused) {
        SCOPED_TRACE(id);
        std::string why;
        int visits = 0;
        // Refused ids never reach the callback.
        EXPECT_FALSE(WithBlockfileEntry(dir.Path(), id, [&](const EmbeddedEntry&) { return ++visits != 0; }, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(visits, 0);
    }
    // Neither is listed either.
    const Walked walked = WalkFolder(dir.Path());
    // Only the four chained entries appear in the walk, so the left-out and rehashed entries stay
    // hidden from both the walk and the lookup.
    EXPECT_EQ(AddressesOf(walked).size(), 4u);

    std::string why;
    // A folder that does not exist gives false with a reason.
    EXPECT_FALSE(WithBlockfileEntry(dir.File("no-such-folder"), first, [](const EmbeddedEntry&) { return true; }, &why));
    EXPECT_FALSE(why.empty());
}

} // namespace
