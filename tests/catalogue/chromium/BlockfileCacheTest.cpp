// ForEachBlockfileEntry on caches the fixture writes: each index version,
// every place a stream or key can lie, the last use, a lost response record,
// indexes that cannot be read, links, and how often files are opened.
#include "BlockfileCache.h"

#include "BlockfileCacheFixture.h"
#include "BlockfileTestCache.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
namespace fx = blockfilefixture;
namespace sc = simplecachefixture;
using namespace blockfiletest;

// Entries with bodies from 0 to 16385 bytes, one forced into a separate file, and keys up to about
// 20000 characters, walked under each of the three index versions; every entry must come back
// once, in the expected order, with all its fields.
TEST(BlockfileCache, ReadsEveryIndexVersionAndEveryPlaceOfABody)
{
    fx::Cache cache;
    cache.entries = {
        MakeEntry("http://a.test/in-256-byte-blocks.png", 700),
        MakeEntry("http://a.test/in-1k-blocks.png", 3000),
        MakeEntry("http://a.test/in-4k-blocks.png", 16384),
        MakeEntry("http://a.test/in-a-file-of-its-own.png", 16385),
        MakeEntry("http://a.test/small-in-a-file.png", 20, fx::Storage::SeparateFile),
        MakeEntry("http://a.test/empty", 0),
        MakeEntry("http://a.test/key-filling-two-blocks/" + std::string(300, 'k'), 30),
        MakeEntry("http://a.test/key-in-blocks-of-its-own/" + std::string(2000, 'k'), 30),
        MakeEntry("http://a.test/key-in-a-file-of-its-own/" + std::string(20000, 'k'), 30),
    };
    // Entry 5 gets an empty body and a truncated response, so the truncated flag is checked both
    // ways.
    cache.entries[5].body.clear();
    cache.entries[5].response.truncated = true;
    // The expected address is the key's text after its last space; a key with no space, like this
    // one, makes rfind give npos, npos + 1 wraps to 0, and the whole key is expected.
    cache.entries[1].key = "http://a.test/bare-key";
    // Each entry gets its own last use, second 1,800,000,000 + i, so the check in microseconds
    // below tells the entries apart.
    for (std::size_t i = 0; i < cache.entries.size(); ++i)
        cache.entries[i].lastUsed = sc::ChromiumTime(1'800'000'000 + static_cast<std::int64_t>(i));

    for (const std::uint32_t version : {fx::Version2_0, fx::Version2_1, fx::Version3_0}) {
        SCOPED_TRACE(version);
        cache.version = version;
        std::vector<fx::Placed> placed;
        const Walked walked = WalkFiles(fx::BuildCache(cache, &placed));
        ASSERT_TRUE(walked.ok) << walked.why;
        ASSERT_EQ(walked.seen.size(), cache.entries.size());
        // One batch: a step of every chain at a time (the fixture appends each
        // entry to its bucket's chain), each step in the order of the entries' places.
        std::vector<std::size_t> order(cache.entries.size());
        // step[i] counts earlier entries in the same bucket, which is i's position in its chain;
        // sorting on (step, address masked to its low 24 bits) gives the expected visit order. If
        // entries 0 and 3 share a bucket, entry 3 has step 1 and comes after every step-0 entry.
        std::vector<std::size_t> step(cache.entries.size(), 0);
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
            for (std::size_t j = 0; j < i; ++j)
                step[i] += placed[j].bucket == placed[i].bucket ? 1 : 0;
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::pair(step[a], placed[a].address & 0x00FFFFFFu) < std::pair(step[b], placed[b].address & 0x00FFFFFFu);
        });
        for (std::size_t n = 0; n < order.size(); ++n) {
            const fx::Entry& written = cache.entries[order[n]];
            const Seen& seen = walked.seen[n];
            SCOPED_TRACE(written.key.substr(0, 60));
            // The id is compared with Id of the entry's placed address, and the body offset below
            // with where the fixture put the body.
            EXPECT_EQ(seen.id, Id(placed[order[n]].address));
            EXPECT_EQ(seen.entry.address, written.key.substr(written.key.rfind(' ') + 1));
            EXPECT_EQ(seen.entry.status, 200);
            EXPECT_EQ(seen.entry.contentType, "image/png");
            EXPECT_EQ(seen.entry.contentEncoding, "gzip");
            EXPECT_EQ(seen.entry.truncated, written.response.truncated);
            EXPECT_EQ(seen.entry.lastUsedMicros, (1'800'000'000 + static_cast<std::int64_t>(order[n])) * 1'000'000);
            EXPECT_EQ(seen.entry.bodyOffset, fx::OffsetOf(placed[order[n]].body));
            EXPECT_TRUE(seen.body == written.body);
        }
    }
}

// One entry whose last use is 1,800,000,000 seconds; each damage to its rankings node, or to the
// entry's pointer to it, must make the walk fall back to responseMicros, and the body must still
// read.
TEST(BlockfileCache, TakesTheLastUseFromTheRankingsNodeOnlyWhenItNamesTheEntry)
{
    const std::int64_t responseMicros = 1'797'129'509'000'000;
    struct Case {
        const char* name;
        std::function<void(fx::Files&, const fx::Placed&)> damage;
        std::int64_t lastUsed;
    };
    // Overwrites a 32-bit field of the entry's record, which lies in data_1 at the placed
    // address's offset.
    const auto entryField = [](fx::Files& f, const fx::Placed& p, std::size_t field, std::uint32_t value) {
        sc::PutU32(f.at("data_1"), fx::OffsetOf(p.address) + field, value);
    };
    // The node's word at offset 24 set to address + 1, its time zeroed, the pointer cleared, set
    // to the entry's own address, ORed with 0x01000000, moved one on, or data_0 removed: only the
    // intact case keeps 1,800,000,000,000,000.
    const Case cases[] = {
        {"intact", [](fx::Files&, const fx::Placed&) {}, 1'800'000'000'000'000},
        {"node names another entry",
         [](fx::Files& f, const fx::Placed& p) { sc::PutU32(f.at("data_0"), fx::OffsetOf(p.rankings) + 24, p.address + 1); },
         responseMicros},
        {"node time 0",
         [](fx::Files& f, const fx::Placed& p) { sc::PutU64(f.at("data_0"), fx::OffsetOf(p.rankings), 0); },
         responseMicros},
        {"no node", [&](fx::Files& f, const fx::Placed& p) { entryField(f, p, fx::EntryRankings, 0); }, responseMicros},
        {"node address of a 256-byte block", [&](fx::Files& f, const fx::Placed& p) { entryField(f, p, fx::EntryRankings, p.address); },
         responseMicros},
        {"node of two blocks", [&](fx::Files& f, const fx::Placed& p) { entryField(f, p, fx::EntryRankings, p.rankings | 0x01000000u); },
         responseMicros},
        {"node past data_0's end", [&](fx::Files& f, const fx::Placed& p) { entryField(f, p, fx::EntryRankings, p.rankings + 1); },
         responseMicros},
        {"data_0 missing", [](fx::Files& f, const fx::Placed&) { f.erase("data_0"); }, responseMicros},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx::Cache cache;
        cache.entries = {MakeEntry("http://a.test/x.png", 40)};
        cache.entries[0].lastUsed = sc::ChromiumTime(1'800'000'000);
        std::vector<fx::Placed> placed;
        fx::Files files = fx::BuildCache(cache, &placed);
        c.damage(files, placed[0]);
        const Walked walked = WalkFiles(files);
        ASSERT_EQ(walked.seen.size(), 1u);
        EXPECT_EQ(walked.seen[0].entry.lastUsedMicros, c.lastUsed);
        EXPECT_TRUE(walked.seen[0].body == cache.entries[0].body);
    }
}

// The body may still be a picture when only the response record is lost.
TEST(BlockfileCache, KeepsTheEntryWhenItsResponseRecordCannotBeRead)
{
    using Files = fx::Files;
    // Returns a damage that writes `value` into one field of the entry's record in data_1.
    const auto entryField = [](std::size_t field, std::uint32_t value) {
        return [=](Files& f, const fx::Placed& p) {
            sc::PutU32(f.at("data_1"), fx::OffsetOf(p.address) + field, value);
        };
    };
    // Damages to the sizes and addresses of the entry's streams and to a version byte of its first
    // stream; each must still leave the address and body, with status 0 and an empty content type.
    const std::function<void(Files&, const fx::Placed&)> damages[] = {
        entryField(fx::EntryDataSizes, 0),
        entryField(fx::EntryDataSizes, 513),                      // larger than its two blocks
        entryField(fx::EntryDataSizes, 0x80000000u),
        entryField(fx::EntryDataAddresses, 0),
        entryField(fx::EntryDataAddresses, 0x80000009u),          // a missing f_ file
        [](Files& f, const fx::Placed& p) { f.at("data_1")[fx::OffsetOf(p.stream0) + 4] = 9; },  // unknown version
    };
    for (const auto& damage : damages) {
        fx::Cache cache;
        cache.entries = {MakeEntry("http://a.test/x.png", 40)};
        std::vector<fx::Placed> placed;
        fx::Files files = fx::BuildCache(cache, &placed);
        damage(files, placed[0]);
        const Walked walked = WalkFiles(files);
        ASSERT_EQ(walked.seen.size(), 1u);
        EXPECT_EQ(walked.seen[0].entry.address, "http://a.test/x.png");
        EXPECT_EQ(walked.seen[0].entry.status, 0);
        EXPECT_EQ(walked.seen[0].entry.contentType, "");
        EXPECT_TRUE(walked.seen[0].body == cache.entries[0].body);
    }
}

// Every broken index below must give ok false, a non-empty reason and no entries.
TEST(BlockfileCache, RefusesAFolderWithoutAReadableIndex)
{
    const fx::Files good = fx::BuildCache(ChainOfFour());
    // index() copies the good files and changes only the index; field() writes one 32-bit word of
    // it at a byte offset.
    const auto index = [&](const std::function<void(Bytes&)>& change) {
        fx::Files files = good;
        change(files.at("index"));
        return files;
    };
    const auto field = [&](std::size_t at, std::uint32_t value) {
        return index([=](Bytes& b) { sc::PutU32(b, at, value); });
    };
    const std::pair<const char*, fx::Files> cases[] = {
        {"no index", [&] { fx::Files f = good; f.erase("index"); return f; }()},
        {"empty index", index([](Bytes& b) { b.clear(); })},
        {"header cut short", index([](Bytes& b) { b.resize(fx::IndexHeaderBytes - 1); })},
        {"table cut short", index([](Bytes& b) { b.resize(b.size() - 1); })},
        {"wrong magic", field(0, 0xC104CAC3u)},
        {"version 1.0", field(4, 0x10000)},
        {"version 3.1", field(4, 0x30001)},
        {"table length 0", field(28, 0)},
        {"table length 3", field(28, 3)},
        {"table length 2^31", field(28, 0x80000000u)},
        {"table length past the file", field(28, 2)},
        {"a Simple Cache index", index([](Bytes& b) {
             // 24 bytes starting with the Simple Cache magic, another format's index, must be
             // refused.
             b.assign(24, 0);
             sc::PutU64(b, 0, sc::HeaderMagic);
         })},
        {"all zeros", index([](Bytes& b) { std::fill(b.begin(), b.end(), 0); })},
    };
    for (const auto& [name, files] : cases) {
        SCOPED_TRACE(name);
        const Walked walked = WalkFiles(files);
        EXPECT_FALSE(walked.ok);
        EXPECT_FALSE(walked.why.empty());
        EXPECT_TRUE(walked.seen.empty());
    }
    // A folder that does not exist fails too.
    testsupport::TempDir dir;
    EXPECT_FALSE(WalkFolder(dir.File("no-such-folder")).ok);
}

// Memory files that count their opens and reads.
struct Counted {
    std::map<std::string, int> opens;
    std::map<std::string, int> reads;
};

// Reads from memory through MemoryByteSource and counts every ReadAt into the given counter.
class CountedSource final : public ByteSource {
public:
    CountedSource(const Bytes& bytes, int& reads) : memory_(bytes), reads_(reads) {}
    std::uint64_t Size() const override { return memory_.Size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        ++reads_;
        return memory_.ReadAt(offset, buffer, n);
    }

private:
    MemoryByteSource memory_;
    int& reads_;
};

// Counts every open by name, also of absent files, which return nullptr. The returned function
// holds `files` and `counted` by reference, so both must outlive it.
BlockfileOpener CountingOpener(const fx::Files& files, Counted& counted)
{
    return [&](const std::string& name) -> std::unique_ptr<ByteSource> {
        ++counted.opens[name];
        const auto file = files.find(name);
        if (file == files.end())
            return nullptr;
        return std::make_unique<CountedSource>(file->second, counted.reads[name]);
    };
}

// Twenty entries: odd ones 2000 bytes, even ones 20; i % 5 == 0 (0, 5, 10, 15) forces a separate
// file, hence the four f_ files expected, each opened once.
TEST(BlockfileCache, OpensEachBlockFileOncePerWalkAndReadsEachEntryOnce)
{
    fx::Cache cache;
    cache.tableLength = 4096;
    for (int i = 0; i < 20; ++i)
        cache.entries.push_back(MakeEntry("http://a.test/" + std::to_string(i), i % 2 ? 2000 : 20,
                                          i % 5 ? fx::Storage::Auto : fx::Storage::SeparateFile));
    std::vector<fx::Placed> placed;
    fx::Files files = fx::BuildCache(cache, &placed);
    Counted counted;
    int visits = 0;
    std::string why;
    ASSERT_TRUE(ForEachBlockfileEntryIn(CountingOpener(files, counted), [&](const EmbeddedEntry& stored) {
        // Asking for the last use is what puts data_0 in the expected opens; the second walk,
        // which never asks, must not open it.
        stored.LastUsedMicros();
        // ++visits is never 0 here, so every visit says go on.
        return ++visits != 0;
    }, &why)) << why;
    EXPECT_EQ(visits, 20);
    const std::map<std::string, int> opens = {{"index", 1}, {"data_0", 1}, {"data_1", 1}, {"data_2", 1},
                                              {"f_000001", 1}, {"f_000002", 1}, {"f_000003", 1}, {"f_000004", 1}};
    EXPECT_EQ(counted.opens, opens);
    // Per entry: its blocks, its key stays inline, its record; one header.
    EXPECT_LE(counted.reads["data_1"], 1 + 2 * 20);

    // Every bucket of the table leads to the same entry: it is read once a
    // bucket at most, and given once.
    for (std::uint32_t bucket = 0; bucket < cache.tableLength; ++bucket)
        sc::PutU32(files.at("index"), fx::IndexHeaderBytes + 4 * bucket, placed[7].address);
    // Fresh counters for a walk in which every bucket now holds entry 7's address; it must give
    // that entry once.
    Counted again;
    visits = 0;
    ASSERT_TRUE(ForEachBlockfileEntryIn(CountingOpener(files, again), [&](const EmbeddedEntry&) { return ++visits != 0; }));
    EXPECT_EQ(visits, 1);
    // The bound allows one read per bucket and three more.
    EXPECT_LE(again.reads["data_1"], 1 + static_cast<int>(cache.tableLength) + 2);
    // A visit that never asks for the last use leaves the rankings unread.
    EXPECT_EQ(again.opens.count("data_0"), 0u);
}

// The visit returns false on its second call (2 < 2 fails), so the walk stops after two visits and
// still reports success.
TEST(BlockfileCache, StopsWhenTheVisitSaysSo)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(fx::WriteCache(dir.Path(), fx::BuildCache(ChainOfFour())));
    int visits = 0;
    EXPECT_TRUE(ForEachBlockfileEntry(dir.Path(), [&](const EmbeddedEntry&) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
}

// Each case swaps one file for a link to the same file in an identical cache: a linked index fails
// the walk, a linked data_1 keeps success with no entries, a linked data_2 or f_000001 costs one
// entry.
TEST(BlockfileCache, FollowsNoLinks)
{
    testsupport::TempDir real;
    ASSERT_TRUE(fx::WriteCache(real.Path(), fx::BuildCache(ChainOfFour())));
    struct Case {
        const char* linked;  // a link to the same file in another folder
        bool ok;
        std::size_t visited;
    };
    const Case cases[] = {{"index", false, 0}, {"data_1", true, 0}, {"data_2", true, 3}, {"f_000001", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked);
        testsupport::TempDir dir;
        ASSERT_TRUE(fx::WriteCache(dir.Path(), fx::BuildCache(ChainOfFour())));
        fs::remove(dir.File(c.linked));
        // The link's target holds the same bytes, so only the refusal to follow links can change
        // the result.
        fs::create_symlink(real.File(c.linked), dir.File(c.linked));
        const Walked walked = WalkFolder(dir.Path());
        EXPECT_EQ(walked.ok, c.ok);
        EXPECT_EQ(walked.seen.size(), c.visited);
    }
}

} // namespace
