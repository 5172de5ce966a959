/*
 * Exercises ReadSimpleCacheEntry, ParseSimpleCacheIndex and SimpleCacheHashOfFileName together:
 * entries of an on-disk sample cache are matched to their index times through the hash in each
 * file name, and fixture-built entries are read in both record layouts, with and without a key
 * hash. Further tests damage single fields, cut entries at every length, fail each file read in
 * turn and damage only the response record. Refusals must carry a reason, and a bad response
 * record must still leave the address and body usable. The last two tests read a whole folder
 * written by the fixture and check which file names yield a hash.
 */
#include "SimpleCacheEntry.h"
#include "SimpleCacheIndex.h"

#include "ChromiumTime.h"
#include "RegularFile.h"
#include "SimpleCacheFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
namespace fx = simplecachefixture;
using Bytes = std::vector<unsigned char>;

// Locates the checked-in sample cache relative to the source directory; the sample test skips
// rather than fails when its index file is absent.
fs::path SampleCache()
{
    return fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared" / "browser-cache-sample" / "home" / ".cache" / "chromium" /
           "Default" / "Cache" / "Cache_Data";
}

constexpr std::int64_t kYear2020Micros = 1'577'836'800'000'000;
const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Reads bodyLength bytes at bodyOffset from the same source the entry was parsed from; a failed
// read is a non-fatal expectation, so the buffer is still returned and the caller's comparison
// also runs.
Bytes BodyOf(const ByteSource& file, const WebCacheEntry& entry)
{
    Bytes body(entry.bodyLength);
    EXPECT_TRUE(file.ReadAt(entry.bodyOffset, body.data(), body.size()));
    return body;
}

TEST(SimpleCache, ReadsEveryEntryAndTheIndexOfTheSampleCache)
{
    const fs::path cache = SampleCache();
    if (!fs::exists(cache / "index-dir" / "the-real-index"))
        GTEST_SKIP() << "no sample cache at " << cache;
    Bytes indexBytes;
    ASSERT_TRUE(platform::ReadRegularFile((cache / "index-dir" / "the-real-index").string(),
                                          platform::LinkPolicy::NoFollow, 1 << 20, indexBytes));
    const auto lastUsed = ParseSimpleCacheIndex(indexBytes);

    struct Row {
        const char* file;
        const char* path;  // after "http://127.0.0.1:8802"
        int status;
        const char* type;
        const char* encoding;
        std::uint64_t stored;
        bool plainPng;  // the stored body starts with the PNG signature
    };
    // Expected values per file, where stored is the body length as kept in the file: encoded
    // bodies (br, deflate, gzip) and non-PNG bytes have plainPng false even under image/png, while
    // /icons/smile.bin and /img/noext hold PNG bytes under another type.
    const Row rows[] = {
        {"22851b1b04d719e8_0", "/gallery/", 200, "image/png", "", 216, true},
        {"95089341c3c0d26e_0", "/icons/smile.bin", 200, "application/octet-stream", "", 184, true},
        {"1b03105a93dc58b9_0", "/img/anim.gif", 200, "image/gif", "", 506, false},
        {"1e7260e6c611e873_0", "/img/brotli.png", 200, "image/png", "br", 991, false},
        {"89d3ce95f03dcdc9_0", "/img/copy-of-photo.png", 200, "image/png", "", 145, true},
        {"8ed4ab0b5458844d_0", "/img/deflated.png", 200, "image/png", "deflate", 142, false},
        {"146bb82c70dab4b4_0", "/img/grey-alpha.png", 200, "image/png", "", 2206, true},
        {"46d4b7fe18b93f7d_0", "/img/gzipped.png", 200, "image/png", "gzip", 159, false},
        {"abc858d9ceb0359c_0", "/img/interlaced.png", 200, "image/png", "", 361, true},
        {"01a5054f708849df_0", "/img/missing.png", 404, "text/html;charset=utf-8", "", 330, false},
        {"4bdc5516189c8ae5_0", "/img/my%20picture.png", 200, "image/png", "", 167, true},
        {"8b4ac06beba1236f_0", "/img/noext", 200, "application/octet-stream", "", 302, true},
        {"ea14552191262e0a_0", "/img/not-a-png.png", 200, "image/png", "", 17, false},
        {"65aa0586c858e097_0", "/img/palette.png", 200, "image/png", "", 216, true},
        {"67480ace35e2f7c1_0", "/img/palette.png?size=large", 200, "image/png", "", 216, true},
        {"5e4ae99ffa7360ac_0", "/img/photo-rgb.png", 200, "image/png", "", 145, true},
        {"43559610819ab14d_0", "/img/photo.jpg", 200, "image/jpeg", "", 3006, false},
        {"f987f4218fbac1a5_0", "/page.html", 200, "text/html; charset=utf-8", "", 598, false},
    };
    // The index must list exactly as many entries as the table has rows, so an extra index entry
    // fails here.
    EXPECT_EQ(lastUsed.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const FileByteSource file((cache / row.file).string(), false);
        ASSERT_TRUE(file.IsOpen());
        std::string why;
        const auto entry = ReadSimpleCacheEntry(file, &why);
        ASSERT_TRUE(entry.has_value()) << why;
        EXPECT_EQ(entry->address, std::string("http://127.0.0.1:8802") + row.path);
        EXPECT_EQ(entry->status, row.status);
        EXPECT_EQ(entry->contentType, row.type);
        EXPECT_EQ(entry->contentEncoding, row.encoding);
        EXPECT_EQ(entry->bodyLength, row.stored);
        EXPECT_FALSE(entry->truncated);
        const Bytes body = BodyOf(file, *entry);
        // Compares at most the first 8 bytes, so a body shorter than the signature compares
        // unequal instead of reading past its end.
        EXPECT_EQ(Bytes(body.begin(), body.begin() + std::min<std::size_t>(8, body.size())) == kPngSignature,
                  row.plainPng);

        // The hash comes from the file name alone and must be a key of the index map.
        const auto hash = SimpleCacheHashOfFileName(row.file);
        ASSERT_TRUE(hash.has_value());
        const auto used = lastUsed.find(*hash);
        ASSERT_NE(used, lastUsed.end());
        // Both clocks are from one page load: the index keeps whole seconds.
        EXPECT_GT(entry->lastUsedMicros, kYear2020Micros);
        EXPECT_GT(used->second, kYear2020Micros);
        // Allows up to 60'000'000 microseconds, one minute, between the index time and the entry's
        // own time.
        EXPECT_LT(std::abs(used->second - entry->lastUsedMicros), 60'000'000);
    }
}

// A 19-byte body: the 8-byte PNG signature, then 11 bytes that begin an IHDR chunk; the record
// layout and key-hash flag pass straight to the fixture.
fx::Entry PngEntry(fx::Records records = fx::Records::Padded24, bool keySha256 = true)
{
    fx::Entry entry;
    entry.body = kPngSignature;
    entry.body.insert(entry.body.end(), {0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2, 3});
    entry.records = records;
    entry.keySha256 = keySha256;
    return entry;
}

TEST(SimpleCache, ReadsBothRecordSizesWithAndWithoutTheKeyHash)
{
    struct Case {
        fx::Records records;
        bool keySha256;
        std::string key;
        std::size_t bodyBytes;
        const char* address;
    };
    const Case cases[] = {
        {fx::Records::Padded24, true, "1/0/_dk_http://a.test http://a.test http://a.test/x.png", 19, "http://a.test/x.png"},
        {fx::Records::Padded24, false, "http://a.test/x.png", 19, "http://a.test/x.png"},
        {fx::Records::Packed20, true, "http://a.test/old.png", 19, "http://a.test/old.png"},
        {fx::Records::Packed20, false, "1/0/_dk_http://a.test http://b.test http://b.test/y", 19, "http://b.test/y"},
        {fx::Records::Padded24, true, "http://a.test/empty", 0, "http://a.test/empty"},
        {fx::Records::Packed20, true, "http://a.test/big", 300'000, "http://a.test/big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        fx::Entry fixture = PngEntry(c.records, c.keySha256);
        fixture.key = c.key;
        // resize keeps the 19 bytes, empties the body, or pads it with 0x5A up to 300'000 bytes.
        fixture.body.resize(c.bodyBytes, 0x5A);
        fixture.response.headers = {{"Content-Type", "image/png"}, {"Content-Encoding", "identity"}};
        // Only the empty-body case marks the response truncated, and the entry must report the
        // same flag.
        fixture.response.truncated = c.bodyBytes == 0;
        fx::EntryLayout layout;
        const Bytes bytes = fx::BuildEntry(fixture, &layout);
        const MemoryByteSource file(bytes);
        std::string why;
        const auto entry = ReadSimpleCacheEntry(file, &why);
        ASSERT_TRUE(entry.has_value()) << why;
        EXPECT_EQ(entry->address, c.address);
        // The body must start exactly where the fixture placed it, in both record sizes.
        EXPECT_EQ(entry->bodyOffset, layout.body);
        EXPECT_EQ(BodyOf(file, *entry), fixture.body);
        EXPECT_EQ(entry->status, 200);
        EXPECT_EQ(entry->contentType, "image/png");
        EXPECT_EQ(entry->contentEncoding, "identity");
        // No case sets a time, so every entry carries the fixture's default time, read back in
        // microseconds.
        EXPECT_EQ(entry->lastUsedMicros, 1'797'129'509'000'000);
        EXPECT_EQ(entry->truncated, c.bodyBytes == 0);
    }
}

// A change to the fixture, a change to its bytes: no entry, and a reason.
struct Damage {
    const char* name;
    std::function<void(fx::Entry&)> build;
    std::function<void(Bytes&, const fx::EntryLayout&)> apply;
};

// No-op build and apply steps for cases that change only the bytes or only the fixture.
void Keep(fx::Entry&) {}
void Intact(Bytes&, const fx::EntryLayout&) {}
// Narrows a size to the 32 bits that PutU32 writes.
std::uint32_t U32(std::size_t n) { return static_cast<std::uint32_t>(n); }

TEST(SimpleCache, RefusesDamagedEntriesWithAReason)
{
    using L = fx::EntryLayout;
    // Stream 0's size field sits 16 bytes after the last end record's start; the cases below make
    // it overrun the file, reach back past its start, or miss the real stream by four bytes either
    // way.
    const auto stream0Size = [](Bytes& b, const L& l, std::uint32_t size) { fx::PutU32(b, l.lastEnd + 16, size); };
    // The key length at byte 12 is set to 4 GiB, the file size, or one byte beyond the body's end
    // record. The flags at lastEnd + 8 take 1 or 3, which differ by the bit that marks a key hash:
    // clearing it on an entry with a hash and setting it on one without must both be refused.
    const Damage cases[] = {
        {"wrong header magic", Keep, [](Bytes& b, const L&) { b[0] ^= 1; }},
        {"wrong magic of the last end record", Keep, [](Bytes& b, const L& l) { b[l.lastEnd + 7] ^= 0x80; }},
        {"wrong magic of the body's end record", Keep, [](Bytes& b, const L& l) { b[l.bodyEnd] ^= 1; }},
        {"entry version 4", Keep, [](Bytes& b, const L&) { fx::PutU32(b, 8, 4); }},
        {"key length near 4 GiB", Keep, [](Bytes& b, const L&) { fx::PutU32(b, 12, 0xFFFFFFFFu); }},
        {"key longer than the file", Keep, [](Bytes& b, const L&) { fx::PutU32(b, 12, U32(b.size())); }},
        {"key one past the body's end", Keep, [](Bytes& b, const L& l) { fx::PutU32(b, 12, U32(l.bodyEnd - l.record + 1)); }},
        {"stream 0 size near 4 GiB", Keep, [&](Bytes& b, const L& l) { stream0Size(b, l, 0xFFFFFFFFu); }},
        {"stream 0 past the start of the file", Keep, [&](Bytes& b, const L& l) { stream0Size(b, l, U32(l.lastEnd)); }},
        {"stream 0 four bytes longer", Keep, [&](Bytes& b, const L& l) { stream0Size(b, l, U32(l.stream0Size + 4)); }},
        {"stream 0 four bytes shorter", Keep, [&](Bytes& b, const L& l) { stream0Size(b, l, U32(l.stream0Size - 4)); }},
        {"key hash flag cleared", Keep, [](Bytes& b, const L& l) { fx::PutU32(b, l.lastEnd + 8, 1); }},
        {"key hash flag set without a hash", [](fx::Entry& e) { e.keySha256 = false; },
         [](Bytes& b, const L& l) { fx::PutU32(b, l.lastEnd + 8, 3); }},
        {"split key without an address", [](fx::Entry& e) { e.key = "1/0/_dk_http://a.test"; }, Intact},
        {"empty key", [](fx::Entry& e) { e.key.clear(); }, Intact},
        {"nothing but zeros", Keep, [](Bytes& b, const L&) { std::fill(b.begin(), b.end(), 0); }},
        {"empty file", Keep, [](Bytes& b, const L&) { b.clear(); }},
        {"a PNG file", Keep, [](Bytes& b, const L&) { b = kPngSignature; b.resize(200, 7); }},
        // Valid otherwise: only the caps stop them.
        {"key over 1 MiB", [](fx::Entry& e) { e.key = "http://a.test/" + std::string(MaxSimpleCacheKeyBytes, 'k'); }, Intact},
        {"stream 0 over 1 MiB",
         [](fx::Entry& e) { e.response.headers.emplace_back("X-Padding", std::string(MaxSimpleCacheStream0Bytes, 'p')); },
         Intact},
    };
    // Each case runs against both record layouts on a freshly built fixture, so no damage carries
    // over between cases.
    for (const fx::Records records : {fx::Records::Padded24, fx::Records::Packed20}) {
        for (const Damage& damage : cases) {
            SCOPED_TRACE(damage.name);
            fx::Entry fixture = PngEntry(records);
            damage.build(fixture);
            fx::EntryLayout layout;
            Bytes bytes = fx::BuildEntry(fixture, &layout);
            damage.apply(bytes, layout);
            std::string why;
            EXPECT_FALSE(ReadSimpleCacheEntry(MemoryByteSource(bytes), &why).has_value());
            // A refusal without a reason counts as a failure too.
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(SimpleCache, RefusesEveryCutOfAnEntry)
{
    for (const fx::Records records : {fx::Records::Padded24, fx::Records::Packed20}) {
        const Bytes whole = fx::BuildEntry(PngEntry(records));
        // The whole entry must read first, so each refusal below is due to the cut alone; sizes
        // run from 0 to one byte short of the file.
        ASSERT_TRUE(ReadSimpleCacheEntry(MemoryByteSource(whole)).has_value());
        for (std::size_t size = 0; size < whole.size(); ++size) {
            SCOPED_TRACE(size);
            std::string why;
            EXPECT_FALSE(ReadSimpleCacheEntry(MemoryByteSource(std::span(whole).first(size)), &why).has_value());
            EXPECT_FALSE(why.empty());
        }
    }
}

// The body stays where the end records put it when only the response record
// is damaged, and the entry says why its record could not be read, so that
// the search can count it.
TEST(SimpleCache, KeepsTheBodyOfAnEntryWhoseResponseRecordIsDamaged)
{
    using R = fx::RecordLayout;
    using Fault = ResponseRecordFault;
    // Each damage is written at layout.stream0 plus an offset reported for a freshly built
    // response record: the payload size becomes the record's end offset, the header-text length
    // 0xFFFFFFF0, or the flags byte 9, which must be reported as an unknown version rather than as
    // damage.
    const std::pair<std::function<void(Bytes&, std::size_t, const R&)>, Fault> damages[] = {
        {[](Bytes& b, std::size_t at, const R& r) { fx::PutU32(b, at, U32(r.end)); }, Fault::Damaged},  // payload size lies
        {[](Bytes& b, std::size_t at, const R& r) { fx::PutU32(b, at + r.headersLength, 0xFFFFFFF0u); },
         Fault::Damaged},                                                                                // text length lies
        {[](Bytes& b, std::size_t at, const R& r) { b[at + r.flags] = 9; }, Fault::UnknownVersion},
    };
    for (const auto& [damage, fault] : damages) {
        const fx::Entry fixture = PngEntry();
        fx::EntryLayout layout;
        Bytes bytes = fx::BuildEntry(fixture, &layout);
        fx::RecordLayout record;
        // Builds the response record again only to learn its field offsets; its result is
        // discarded.
        fx::ResponseRecord(fixture.response, &record);
        damage(bytes, layout.stream0, record);
        const MemoryByteSource file(bytes);
        const auto entry = ReadSimpleCacheEntry(file);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->address, "http://example.test/a.png");
        EXPECT_EQ(BodyOf(file, *entry), fixture.body);
        // Fields that come from the response record stay at their defaults: status 0, no content
        // type and a last-use time of 0.
        EXPECT_EQ(entry->status, 0);
        EXPECT_EQ(entry->contentType, "");
        EXPECT_EQ(entry->lastUsedMicros, 0);
        EXPECT_EQ(entry->recordFault, fault);
    }
}

// Memory that records each read and fails the one numbered failRead, as a
// file that changed while it was read.
class WatchedSource final : public ByteSource {
public:
    WatchedSource(std::span<const unsigned char> bytes, std::size_t failRead) : memory_(bytes), failRead_(failRead) {}
    std::uint64_t Size() const override { return memory_.Size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        reads.emplace_back(offset, offset + n);
        // The read whose zero-based number is failRead fails without touching memory; with
        // failRead at the size_t maximum, failRead + 1 wraps to 0, which reads.size() never equals
        // after the push, so no read fails.
        return reads.size() != failRead_ + 1 && memory_.ReadAt(offset, buffer, n);
    }
    // Each read's range in call order, mutable because ReadAt is const; its size is also the
    // running count that failRead is compared to.
    mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;  // [begin, end)

private:
    MemoryByteSource memory_;
    std::size_t failRead_;
};

TEST(SimpleCache, NeverReadsTheBodyAndGivesAReasonWhenAReadFails)
{
    fx::Entry fixture = PngEntry();
    fixture.body.resize(100'000, 0x33);
    fx::EntryLayout layout;
    const Bytes bytes = fx::BuildEntry(fixture, &layout);
    // A source that never fails, used to record every read a successful parse makes.
    const WatchedSource whole(bytes, std::numeric_limits<std::size_t>::max());
    ASSERT_TRUE(ReadSimpleCacheEntry(whole).has_value());
    // No read may overlap [layout.body, layout.bodyEnd): the 100'000-byte body is located, not
    // loaded.
    for (const auto& [begin, end] : whole.reads)
        EXPECT_TRUE(end <= layout.body || begin >= layout.bodyEnd) << begin << ".." << end;

    // Failing each recorded read in turn relies on a parse making the same reads up to that point;
    // every failure must refuse the entry with a reason.
    for (std::size_t failRead = 0; failRead < whole.reads.size(); ++failRead) {
        SCOPED_TRACE(failRead);
        std::string why;
        EXPECT_FALSE(ReadSimpleCacheEntry(WatchedSource(bytes, failRead), &why).has_value());
        EXPECT_FALSE(why.empty());
    }
}

TEST(SimpleCache, ReadsAFolderTheFixtureWrites)
{
    testsupport::TempDir dir;
    const std::string folder = dir.File("Cache_Data");
    std::vector<fx::FolderEntry> written(3);
    const char* addresses[] = {"http://a.test/1.png", "http://a.test/2.gif", "http://b.test/3"};
    // Three entries with split keys, the middle one in the 20-byte record layout, last used at
    // 1'800'000'000, 1'800'000'001 and 1'800'000'002 seconds.
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i].entry = PngEntry(i == 1 ? fx::Records::Packed20 : fx::Records::Padded24);
        written[i].entry.key = std::string("1/0/_dk_http://a.test http://a.test ") + addresses[i];
        written[i].lastUsed = fx::ChromiumTime(1'800'000'000 + static_cast<std::int64_t>(i));
    }
    ASSERT_TRUE(fx::WriteCacheFolder(folder, written));

    Bytes indexBytes;
    ASSERT_TRUE(platform::ReadRegularFile(folder + "/index-dir/the-real-index", platform::LinkPolicy::NoFollow,
                                          1 << 20, indexBytes));
    const auto lastUsed = ParseSimpleCacheIndex(indexBytes);
    std::map<std::string, std::int64_t> found;  // address -> last use from the index
    for (const auto& item : fs::directory_iterator(folder)) {
        const auto hash = SimpleCacheHashOfFileName(item.path().filename().string());
        // Names that are not entry files, such as index-dir, give no hash and are skipped.
        if (!hash)
            continue;
        const auto entry = ReadSimpleCacheEntry(FileByteSource(item.path().string(), false));
        ASSERT_TRUE(entry.has_value()) << item.path();
        // Each entry file's hash must appear once in the index, and its time is stored under the
        // entry's address.
        ASSERT_EQ(lastUsed.count(*hash), 1u);
        found[entry->address] = lastUsed.at(*hash);
    }
    // Each index time is the seconds written above multiplied by 1'000'000.
    const std::map<std::string, std::int64_t> expected = {{addresses[0], 1'800'000'000'000'000},
                                                          {addresses[1], 1'800'000'001'000'000},
                                                          {addresses[2], 1'800'000'002'000'000}};
    EXPECT_EQ(found, expected);
}

TEST(SimpleCache, TakesTheHashOnlyFromEntryFileNames)
{
    // Only exactly 16 lowercase hex digits followed by _0 yield a hash, 0 and the 64-bit maximum
    // included; another suffix, uppercase, 15 or 17 digits, a non-hex digit, a prefix or a
    // trailing extension all give nullopt.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"22851b1b04d719e8_0", 0x22851b1b04d719e8u},
        {"0000000000000000_0", 0u},
        {"ffffffffffffffff_0", std::numeric_limits<std::uint64_t>::max()},
        {"22851b1b04d719e8_1", std::nullopt},
        {"22851b1b04d719e8_s", std::nullopt},
        {"22851B1B04D719E8_0", std::nullopt},
        {"22851b1b04d719e_0", std::nullopt},
        {"22851b1b04d719e80_0", std::nullopt},
        {"22851b1b04d719g8_0", std::nullopt},
        {"todelete_22851b1b04d719e8_0", std::nullopt},
        {"22851b1b04d719e8_0.tmp", std::nullopt},
        {"index", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, hash] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SimpleCacheHashOfFileName(name), hash);
    }
}

} // namespace
