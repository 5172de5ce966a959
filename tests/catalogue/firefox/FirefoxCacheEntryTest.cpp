// ReadFirefoxEntry on entries the fixture writes: each metadata version, keys,
// alt-data, and damage of every field the reader trusts.
#include "FirefoxCacheEntry.h"

#include "FirefoxCacheFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;
namespace fx = firefoxfixture;

// Passes reads on and remembers each (offset, size), to hold the reader to
// reading the size and the metadata only.
class RecordingSource final : public ByteSource {
public:
    // Holds only a reference to the wrapped source, so the inner source must outlive this one; in
    // these tests the wrapped source is a local or a case declared before it.
    explicit RecordingSource(const ByteSource& inner) : inner_(inner) {}
    std::uint64_t Size() const override { return inner_.Size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        reads.emplace_back(offset, n);
        return inner_.ReadAt(offset, buffer, n);
    }
    // Mutable because ReadAt is const. Each call is logged in call order before it is passed on,
    // so reads that fail are logged too.
    mutable std::vector<std::pair<std::uint64_t, std::size_t>> reads;

private:
    const ByteSource& inner_;
};

// `zeros` zero bytes, then tail: an entry with a large body that takes no
// memory. From the read numbered failFrom on, reads fail, as they do when
// the file shrinks while it is read.
class ZerosThenTail final : public ByteSource {
public:
    // With the default failFrom of SIZE_MAX the count never reaches the limit, so reads fail only
    // when Holds rejects them.
    ZerosThenTail(std::uint64_t zeros, std::vector<unsigned char> tail, std::size_t failFrom = SIZE_MAX)
        : zeros_(zeros), tail_(std::move(tail)), failFrom_(failFrom)
    {
    }
    std::uint64_t Size() const override { return zeros_ + tail_.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        // Because || short-circuits, readCount_ advances only for reads that pass Holds. So
        // failFrom 0 fails the first counted read (the size), and failFrom 1 lets the size through
        // and fails the next.
        if (!Holds(offset, n) || readCount_++ >= failFrom_)
            return false;
        auto* out = static_cast<unsigned char*>(buffer);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = offset + i < zeros_ ? 0 : tail_[offset + i - zeros_];
        return true;
    }

private:
    std::uint64_t zeros_;
    std::vector<unsigned char> tail_;
    std::size_t failFrom_;
    // Counts across every read of this object, so one ZerosThenTail must serve one reader run.
    mutable std::size_t readCount_ = 0;
};

// Reads an entry held wholly in memory; why receives the refusal reason when it is not null.
std::optional<WebCacheEntry> Read(const std::vector<unsigned char>& bytes, std::string* why = nullptr)
{
    return ReadFirefoxEntry(MemoryByteSource(bytes), why);
}

const std::vector<unsigned char> kPicture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};

TEST(FirefoxCacheEntry, ReadsEachVersionWithAndWithoutAltData)
{
    // After the alt-data offset, Firefox keeps its own data in the body.
    std::vector<unsigned char> withCompiled = kPicture;
    // The body becomes the 12 picture bytes plus 30 bytes of 0xC0. With alt-data "1;12,…" the
    // reader must stop at 12, so bodyLength equals kPicture.size() with or without alt-data.
    withCompiled.insert(withCompiled.end(), 30, 0xC0);
    for (std::uint32_t version = 1; version <= 4; ++version) {
        for (const bool altData : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (altData ? " with alt-data" : ""));
            fx::Entry fixture;
            fixture.version = version;
            fixture.key = fx::Key("http://a.test/p.png?v=1", "a,");
            fixture.body = altData ? withCompiled : kPicture;
            fixture.responseHead = fx::ResponseHead("image/png", "GZip", "HTTP/1.1 203 Non-Authoritative Information");
            fixture.altData = altData ? "1;12,javascript/moz-script" : "";
            fixture.lastFetched = 1797129500 + version;
            const std::vector<unsigned char> bytes = fx::Build(fixture);
            const MemoryByteSource memory(bytes);
            const RecordingSource file(memory);
            std::string why;
            const std::optional<WebCacheEntry> entry = ReadFirefoxEntry(file, &why);
            ASSERT_TRUE(entry) << why;
            EXPECT_EQ(entry->address, "http://a.test/p.png?v=1");
            EXPECT_EQ(entry->status, 203);
            EXPECT_EQ(entry->contentType, "image/png");
            // The header says "GZip"; the reader must lower-case it.
            EXPECT_EQ(entry->contentEncoding, "gzip");
            EXPECT_EQ(entry->bodyOffset, 0u);
            EXPECT_EQ(entry->bodyLength, kPicture.size());
            // lastFetched is in seconds and the entry keeps microseconds. For version 2,
            // 1797129502 becomes 1797129502000000.
            EXPECT_EQ(entry->lastUsedMicros, (1797129500LL + version) * 1'000'000);
            EXPECT_FALSE(entry->truncated);
            // The size, then the metadata in one read; never the body.
            const std::uint64_t n = fixture.body.size();
            // The last 4 bytes hold the body size n. The metadata spans from n up to those 4
            // bytes, so its length is the file size minus 4 minus n.
            const std::vector<std::pair<std::uint64_t, std::size_t>> reads = {{bytes.size() - 4, 4},
                                                                              {n, bytes.size() - 4 - n}};
            EXPECT_EQ(file.reads, reads);
        }
    }
}

TEST(FirefoxCacheEntry, AddressIsWhatFollowsTheTags)
{
    struct Case {
        std::string key;
        const char* address;  // nullptr: no value
        // The refusal reason, checked only when address is nullptr.
        const char* why;
    };
    const Case cases[] = {
        {fx::Key("http://a.test/x.png"), "http://a.test/x.png", ""},
        {"a,p,~1577836800,:http://a.test/x.png", "http://a.test/x.png", ""},
        {":http://a.test/x.png", "http://a.test/x.png", ""},
        {"O^k=a,,b,:http://a.test/x,y.png", "http://a.test/x,y.png", ""},
        {"O^k=a,,:b,:http://a.test/", "http://a.test/", ""},
        {"a,:http://a.test/:x:", "http://a.test/:x:", ""},
        // No tags and no ':' of their own: a bare address.
        {"http://a.test/x.png", "http://a.test/x.png", ""},
        {"moz-extension://abc/i,j.png", "moz-extension://abc/i,j.png", ""},
        {"a,p,", nullptr, "no address in the key"},
        {"a,,:http://a.test/", nullptr, "no address in the key"},
        {"1http://a.test/", nullptr, "no address in the key"},
        {"", nullptr, "no address in the key"},
        {"a,:", nullptr, "empty address"},
        {":", nullptr, "empty address"},
        {std::string("a,:http://a.test/\0x", 19), nullptr, "NUL inside the key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        fx::Entry fixture;
        fixture.key = c.key;
        std::string why;
        // Only the key differs from the fixture's defaults, so any refusal comes from the key.
        const std::optional<WebCacheEntry> entry = Read(fx::Build(fixture), &why);
        if (c.address == nullptr) {
            EXPECT_FALSE(entry);
            EXPECT_EQ(why, c.why);
        } else {
            ASSERT_TRUE(entry) << why;
            EXPECT_EQ(entry->address, c.address);
        }
    }
}

TEST(FirefoxCacheEntry, AltDataEndsTheBodyOnlyWhenItIsWellFormedAndWithin)
{
    const std::vector<unsigned char> body(20, 0x42);
    // Only a "1;" prefix, decimal digits and a comma, with an offset no larger than the 20-byte
    // body, cut the body. "1;20," is at the limit and is accepted. An offset past the body, one
    // too large for 32 or 64 bits, a sign, a space, a missing number or comma, or another prefix
    // leave the full 20.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"1;12,javascript/moz-script", 12},
        {"1;0,x", 0},
        {"1;20,", 20},
        {"1;21,x", 20},
        {"1;4294967296,x", 20},
        {"1;18446744073709551616,x", 20},
        {"1;-1,x", 20},
        {"1;12", 20},
        {"1;,x", 20},
        {"1; 12,x", 20},
        {"2;12,x", 20},
        {"1:12,x", 20},
        {"12,x", 20},
    };
    for (const auto& [altData, bodyLength] : cases) {
        SCOPED_TRACE(altData);
        fx::Entry fixture;
        fixture.body = body;
        fixture.altData = altData;
        const std::optional<WebCacheEntry> entry = Read(fx::Build(fixture));
        // Malformed alt-data never refuses the entry; it only leaves bodyLength alone.
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->bodyLength, bodyLength);
    }
}

TEST(FirefoxCacheEntry, FirstOfEachElementCountsAndAMissingHeadLeavesItUnknown)
{
    fx::Entry fixture;
    fixture.body = kPicture;
    // With no response-head at all, the status stays 0 and the content type stays empty, but the
    // body is still read.
    fixture.responseHead.clear();
    std::optional<WebCacheEntry> entry = Read(fx::Build(fixture));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->status, 0);
    EXPECT_EQ(entry->contentType, "");
    EXPECT_EQ(entry->bodyLength, kPicture.size());

    // These elements are given ahead of the fixture's own response-head and alt-data. The expected
    // gif type and length 3 hold only if the first of each name wins. The empty name and value are
    // an element the reader must also accept.
    fixture.elements = {{"response-head", fx::ResponseHead("image/gif")}, {"alt-data", "1;3,x"}, {"", ""}};
    fixture.responseHead = fx::ResponseHead("image/png");
    fixture.altData = "1;5,x";
    entry = Read(fx::Build(fixture));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->contentType, "image/gif");
    EXPECT_EQ(entry->bodyLength, 3u);
}

TEST(FirefoxCacheEntry, RefusesDamageWithItsReason)
{
    using Damage = std::function<void(std::vector<unsigned char>&, const fx::Layout&)>;
    struct Case {
        const char* name;
        Damage damage;
        const char* why;
    };
    // Builds a damage that overwrites the 32-bit value at a Layout field's offset. The
    // pointer-to-member lets one lambda serve key size and version alike.
    const auto put = [](std::size_t fx::Layout::*field, std::uint32_t value) -> Damage {
        return [field, value](std::vector<unsigned char>& bytes, const fx::Layout& at) { fx::PutU32(bytes, at.*field, value); };
    };
    // Body sizes are written into the last 4 bytes. size - 3 overruns the metadata by one byte.
    // 0xFFFFFFFF must also be refused rather than wrap around. size - 5 leaves the body inside the
    // file but too little room for its chunk hashes.
    const Case cases[] = {
        {"body size past the end",
         [](auto& bytes, const fx::Layout& at) { fx::PutU32(bytes, at.size - 4, static_cast<std::uint32_t>(at.size - 3)); },
         "body size past the end"},
        {"body size 2^32 - 1", [](auto& bytes, const fx::Layout& at) { fx::PutU32(bytes, at.size - 4, 0xFFFFFFFFu); },
         "body size past the end"},
        {"no room for the chunk hashes",
         [](auto& bytes, const fx::Layout& at) { fx::PutU32(bytes, at.size - 4, static_cast<std::uint32_t>(at.size - 5)); },
         "chunk hashes past the end"},
        {"key size past the end", put(&fx::Layout::keySize, 0xFFFFFFFFu), "key past the end"},
        {"key and elements with no room for the NUL",
         [](auto& bytes, const fx::Layout& at) {
             // The key is claimed to run to the end of the elements, leaving no byte for the NUL
             // after it.
             fx::PutU32(bytes, at.keySize, static_cast<std::uint32_t>(at.elementsEnd - at.key));
         },
         "key past the end"},
        {"no NUL after the key",
         [](auto& bytes, const fx::Layout& at) { bytes[at.elements - 1] = 'x'; }, "no NUL after the key"},
        {"version 0", put(&fx::Layout::version, 0), "unknown version 0"},
        {"version 5", put(&fx::Layout::version, 5), "unknown version 5"},
        {"version 7", put(&fx::Layout::version, 7), "unknown version 7"},
        {"last element without its NUL", [](auto& bytes, const fx::Layout& at) { bytes[at.elementsEnd - 1] = 'x'; },
         "element cut off"},
        {"a name with no value",
         [](auto& bytes, const fx::Layout& at) {
             // Adds a lone "x" name just past the last element, so its value is missing.
             bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at.elementsEnd), {'x', 0});
         },
         "element cut off"},
    };
    for (const std::uint32_t version : {1u, 3u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", version " + std::to_string(version));
            fx::Entry fixture;
            fixture.version = version;
            fixture.body = kPicture;
            fx::Layout layout;
            std::vector<unsigned char> bytes = fx::Build(fixture, &layout);
            // The layout describes the bytes before damage; the insert case shifts the later
            // bytes, which is what makes it damage.
            c.damage(bytes, layout);
            std::string why;
            EXPECT_FALSE(Read(bytes, &why));
            EXPECT_EQ(why, c.why);
        }
    }
}

TEST(FirefoxCacheEntry, SizesFromTheFileBoundWhatIsRead)
{
    fx::Entry fixture;
    const std::vector<unsigned char> smallTail = fx::BuildTail(fixture, 10);
    // A body of 2^32 - 1 bytes: the most the size can say, and 16384 chunk hashes.
    const std::vector<unsigned char> largestTail = fx::BuildTail(fixture, 0xFFFFFFFFu);
    std::vector<unsigned char> tooManyChunks = smallTail;
    // The body size now claims 0xFFFFFF00 bytes. The zeros before the tail make the file long
    // enough for that body, but its chunk hashes cannot fit in the small metadata.
    fx::PutU32(tooManyChunks, tooManyChunks.size() - 4, 0xFFFFFF00u);
    struct Case {
        const char* name;
        ZerosThenTail file;
        const char* why;    // empty: a value
        std::size_t reads;  // the size's, then the metadata's
    };
    // Files under 4 bytes are refused without any read. Metadata one byte over the cap is refused
    // after reading only the size. At the cap, the metadata is read, and it is all zeros, so the
    // version reads 0.
    const Case cases[] = {
        {"empty", {0, {}}, "too short", 0},
        {"three bytes", {0, {0, 0, 0}}, "too short", 0},
        {"the largest body", {0xFFFFFFFFu, largestTail}, "", 2},
        {"more chunks than the metadata holds", {0xFFFFFF00u, tooManyChunks}, "chunk hashes past the end", 2},
        {"metadata over the cap", {MaxFirefoxMetadataBytes + 1, {0, 0, 0, 0}}, "metadata too large", 1},
        {"metadata at the cap", {MaxFirefoxMetadataBytes, {0, 0, 0, 0}}, "unknown version 0", 2},
        {"shrunk before the size was read", {10, smallTail, 0}, "cannot read the body size", 1},
        {"shrunk before the metadata was read", {10, smallTail, 1}, "cannot read the metadata", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingSource file(c.file);
        std::string why;
        const std::optional<WebCacheEntry> entry = ReadFirefoxEntry(file, &why);
        // An empty expected reason means the entry must read, and vice versa.
        EXPECT_EQ(entry.has_value(), *c.why == '\0');
        EXPECT_EQ(why, c.why);
        if (entry) {
            // Only "the largest body" reads, and its body is the whole 2^32 - 1 zeros.
            EXPECT_EQ(entry->bodyLength, 0xFFFFFFFFu);
        }
        ASSERT_EQ(file.reads.size(), c.reads);
        const std::uint64_t size = c.file.Size();
        if (c.reads >= 1) {
            EXPECT_EQ(file.reads[0], (std::pair<std::uint64_t, std::size_t>(size - 4, 4)));
        }
        // The metadata runs from the body's end up to the size.
        if (c.reads >= 2) {
            EXPECT_EQ(file.reads[1].first + file.reads[1].second, size - 4);
        }
    }
}

// Every prefix of a valid entry, from empty to whole, must be refused with a reason or give an
// entry whose body lies before the 4-byte size.
TEST(FirefoxCacheEntry, EveryCutOfAnEntryIsRefusedOrStaysWithinIt)
{
    for (const std::uint32_t version : {1u, 4u}) {
        fx::Entry fixture;
        fixture.version = version;
        fixture.body = kPicture;
        fixture.altData = "1;8,x";
        const std::vector<unsigned char> bytes = fx::Build(fixture);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            SCOPED_TRACE("version " + std::to_string(version) + ", cut at " + std::to_string(cut));
            const std::vector<unsigned char> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            std::string why;
            const std::optional<WebCacheEntry> entry = Read(part, &why);
            if (!entry) {
                EXPECT_FALSE(why.empty());
                continue;
            }
            EXPECT_FALSE(entry->address.empty());
            EXPECT_LE(entry->bodyOffset + entry->bodyLength, cut - 4);
        }
        // The uncut entry must read, so the loop does not pass by refusing everything.
        EXPECT_TRUE(Read(bytes));
    }
}

TEST(FirefoxCacheFixture, NamesEntriesByTheHashOfTheirKey)
{
    // The expected names are fixed uppercase hex digests of each key.
    const std::pair<std::string, const char*> names[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        // A key of the sample cache, longer than one 64-byte block.
        {fx::Key("http://127.0.0.1:8802/img/not-a-png.png"), "BCC3D1CFE4B6BBACBB6299B4B6C17024928600A3"},
    };
    for (const auto& [key, name] : names)
        EXPECT_EQ(fx::EntryFileName(key), name) << key;

    const testsupport::TempDir temp;
    fx::Entry a;
    a.key = fx::Key("http://a.test/a.png");
    a.body = kPicture;
    fx::Entry b = a;
    b.key = fx::Key("http://a.test/b.png");
    ASSERT_TRUE(fx::WriteCache(temp.File("cache2"), {a, b}));
    std::vector<std::string> found;
    // Directory order is not specified, so the addresses are sorted before they are compared.
    for (const auto& file : fs::directory_iterator(temp.File("cache2/entries"))) {
        const std::optional<WebCacheEntry> entry = ReadFirefoxEntry(FileByteSource(file.path().string(), false));
        ASSERT_TRUE(entry) << file.path();
        // Rebuilding the key from the address read back must give the file's own name, tying the
        // fixture's naming to the reader's output.
        EXPECT_EQ(file.path().filename().string(), fx::EntryFileName(fx::Key(entry->address)));
        found.push_back(entry->address);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"http://a.test/a.png", "http://a.test/b.png"}));
}

} // namespace
