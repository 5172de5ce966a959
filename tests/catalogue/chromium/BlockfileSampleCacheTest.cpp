// ForEachBlockfileEntry and WithBlockfileEntry on the blockfile cache
// Chromium 156 wrote inside a Wine prefix, against the sample's README.
#include "BlockfileCache.h"

#include "RegularFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// The sample sits one level above GLINTROVE_SOURCE_DIR, under shared/browser-cache-sample; sameAs
// paths in kRows are relative to this folder.
fs::path SampleFolder() { return fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared" / "browser-cache-sample"; }

// Cache_Data inside the Chromium profile of the Wine prefix, where the test looks for the
// blockfile index.
fs::path SampleCache()
{
    return SampleFolder() / "wine-prefix" / "drive_c" / "users" / "root" / "AppData" / "Local" / "Chromium" /
           "User Data" / "Default" / "Cache" / "Cache_Data";
}

// One README row: the id the walk must give, the expected response fields, and storedBytes, the
// body length as kept in the cache, which is compared with bodyLength.
struct SampleRow {
    const char* id;
    const char* path;  // after "http://127.0.0.1:8802"
    int status;
    const char* contentType;
    const char* contentEncoding;
    std::uint64_t storedBytes;
    const char* sameAs;  // the file the stored body equals, from the sample folder; empty when none
};

// As the sample's README lists them.
const SampleRow kRows[] = {
    {"a0010015", "/gallery/", 200, "image/png", "", 216, "../pngsuite/basn3p04.png"},
    {"a001000d", "/icons/smile.bin", 200, "application/octet-stream", "", 184, "../pngsuite/basn6a08.png"},
    {"a0010019", "/img/anim.gif", 200, "image/gif", "", 506, ""},
    {"a0010013", "/img/big.png", 200, "image/png", "", 353334, "originals/big.png"},
    {"a0010011", "/img/brotli.png", 200, "image/png", "br", 991, ""},
    {"a0010014", "/img/copy-of-photo.png", 200, "image/png", "", 145, "../pngsuite/basn2c08.png"},
    {"a0010017", "/img/deflated.png", 200, "image/png", "deflate", 142, ""},
    {"a0010007", "/img/grey-alpha.png", 200, "image/png", "", 2206, "../pngsuite/basn4a16.png"},
    {"a0010018", "/img/gzipped.png", 200, "image/png", "gzip", 159, ""},
    {"a001000b", "/img/interlaced.png", 200, "image/png", "", 361, "../pngsuite/basi6a08.png"},
    {"a001000f", "/img/missing.png", 404, "text/html;charset=utf-8", "", 330, ""},
    {"a001000c", "/img/my%20picture.png", 200, "image/png", "", 167, "../pngsuite/basn0g16.png"},
    {"a0010012", "/img/noext", 200, "application/octet-stream", "", 302, "../pngsuite/basn2c16.png"},
    {"a001000e", "/img/not-a-png.png", 200, "image/png", "", 17, ""},
    {"a0010004", "/img/palette.png", 200, "image/png", "", 216, "../pngsuite/basn3p04.png"},
    {"a0010010", "/img/palette.png?size=large", 200, "image/png", "", 216, "../pngsuite/basn3p04.png"},
    {"a0010003", "/img/photo-rgb.png", 200, "image/png", "", 145, "../pngsuite/basn2c08.png"},
    {"a0010016", "/img/photo.jpg", 200, "image/jpeg", "", 3006, ""},
    {"a0010002", "/page2.html", 200, "text/html; charset=utf-8", "", 622, ""},
};

// A lower bound for last-used times, in Unix microseconds; a time left at zero or in seconds falls
// below it.
constexpr std::int64_t kYear2020Micros = 1'577'836'800'000'000;

struct Found {
    WebCacheEntry entry;
    Bytes body;
};

// Copies the entry, fills lastUsedMicros from LastUsedMicros() and reads exactly bodyLength bytes
// at bodyOffset; a failed read fails the test, tagged with the entry's id.
Found Take(const EmbeddedEntry& stored)
{
    Found found{stored.entry, Bytes(stored.entry.bodyLength)};
    found.entry.lastUsedMicros = stored.LastUsedMicros();
    EXPECT_TRUE(stored.body.ReadAt(stored.entry.bodyOffset, found.body.data(), found.body.size())) << stored.id;
    return found;
}

// Skipped, not failed, when the sample's index file is absent.
TEST(BlockfileSampleCache, ListsEveryEntryAsTheReadmeSays)
{
    const fs::path cache = SampleCache();
    if (!fs::exists(cache / "index"))
        GTEST_SKIP() << "no sample cache at " << cache;
    std::map<std::string, Found> found;
    std::string why;
    ASSERT_TRUE(ForEachBlockfileEntry(cache.string(), [&](const EmbeddedEntry& stored) {
        // emplace refuses a second insert under an id already present, so an entry visited twice
        // fails here.
        EXPECT_TRUE(found.emplace(stored.id, Take(stored)).second) << "visited twice: " << stored.id;
        return true;
    }, &why)) << why;
    // Every row must also be found below, so together with this count the walk must give exactly
    // the README's entries.
    EXPECT_EQ(found.size(), std::size(kRows));

    for (const SampleRow& row : kRows) {
        SCOPED_TRACE(row.id);
        const auto it = found.find(row.id);
        ASSERT_NE(it, found.end());
        const WebCacheEntry& entry = it->second.entry;
        EXPECT_EQ(entry.address, std::string("http://127.0.0.1:8802") + row.path);
        EXPECT_EQ(entry.status, row.status);
        EXPECT_EQ(entry.contentType, row.contentType);
        EXPECT_EQ(entry.contentEncoding, row.contentEncoding);
        EXPECT_EQ(entry.bodyLength, row.storedBytes);
        EXPECT_FALSE(entry.truncated);
        EXPECT_GT(entry.lastUsedMicros, kYear2020Micros);
        // A row with a sameAs file must hold that file's bytes exactly. The file is read without
        // following links and with a limit of 1 << 20 bytes, and the largest stored body, 353334
        // bytes, fits under it.
        if (*row.sameAs != '\0') {
            Bytes original;
            ASSERT_TRUE(platform::ReadRegularFile((SampleFolder() / row.sameAs).string(),
                                                  platform::LinkPolicy::NoFollow, 1 << 20, original));
            EXPECT_TRUE(it->second.body == original);
        }

        // Found again by its id, the same entry and the same bytes.
        int visits = 0;
        // The lookup by id must call back once and give the same address, last-used time and body
        // as the walk did.
        ASSERT_TRUE(WithBlockfileEntry(cache.string(), row.id, [&](const EmbeddedEntry& again) {
            ++visits;
            EXPECT_EQ(again.id, row.id);
            const Found second = Take(again);
            EXPECT_EQ(second.entry.address, entry.address);
            EXPECT_EQ(second.entry.lastUsedMicros, entry.lastUsedMicros);
            EXPECT_TRUE(second.body == it->second.body);
            return true;
        }, &why)) << why;
        EXPECT_EQ(visits, 1);
    }
}

} // namespace
