// ReadFirefoxEntry on the caches Firefox ESR 153 (metadata version 4) and
// ESR 140 (version 3) wrote, against the sample's README.
#include "FirefoxCacheEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The sample caches are looked for in shared/browser-cache-sample, one level above the folder
// named by GLINTROVE_SOURCE_DIR; the test below skips when that folder is absent.
fs::path SampleFolder() { return fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared" / "browser-cache-sample"; }

// One expected entry: the entry's file name in the cache's entries folder, and the values
// ReadFirefoxEntry must report for it.
struct SampleRow {
    const char* file;
    const char* address;
    int status;
    const char* contentType;
    const char* contentEncoding;
    // The body's length as it lies in the entry file, with any content encoding still applied; the
    // br, deflate and gzip rows therefore name no sameAs, since their stored bytes are not the PNG
    // file.
    std::uint64_t storedBytes;
    const char* sameAs;  // the PngSuite file the stored body equals; empty when none
};

// As the sample's README lists them.
const SampleRow kEsr153[] = {
    {"39459987E93F990DB150CEF0A001ADCD6389C18F", "http://127.0.0.1:8802/gallery/", 200, "image/png", "", 216, "basn3p04.png"},
    {"E1272C59558E5ED4501741C70B0107CD708F01E9", "http://127.0.0.1:8802/icons/smile.bin", 200, "application/octet-stream", "", 184, "basn6a08.png"},
    {"57EB9EFCED46FF12647D119E14DAB9F9C1EFB8FC", "http://127.0.0.1:8802/img/anim.gif", 200, "image/gif", "", 506, ""},
    {"7FA07B4230217F4C8F2F9CD09E3EBFDE04FC3409", "http://127.0.0.1:8802/img/brotli.png", 200, "image/png", "br", 991, ""},
    {"354B00C7D4680012B07B561B9A3CA7F5B5451F04", "http://127.0.0.1:8802/img/copy-of-photo.png", 200, "image/png", "", 145, "basn2c08.png"},
    {"09A795A5D9148A8C0A70935EFA5B206F4E9A265D", "http://127.0.0.1:8802/img/deflated.png", 200, "image/png", "deflate", 142, ""},
    {"8588A179EB6905F9505BB5F9CEE53D8C9CD04A8F", "http://127.0.0.1:8802/img/grey-alpha.png", 200, "image/png", "", 2206, "basn4a16.png"},
    {"AB42BCE0C49C05BDA8F4A1076440DB2859FD4E9D", "http://127.0.0.1:8802/img/gzipped.png", 200, "image/png", "gzip", 159, ""},
    {"DAF7B9F72FBA1BFB42D7CF4F217D0E80BDB97791", "http://127.0.0.1:8802/img/interlaced.png", 200, "image/png", "", 361, "basi6a08.png"},
    {"E10E03C2D743487BEAC130E9835DD03B6D2F1F10", "http://127.0.0.1:8802/img/missing.png", 404, "text/html;charset=utf-8", "", 330, ""},
    {"9B89F0478B8AA5D283EDC5C108043961F8D13919", "http://127.0.0.1:8802/img/my%20picture.png", 200, "image/png", "", 167, "basn0g16.png"},
    {"36528FCD3C5577E1515C91B6C33C47722C8CD536", "http://127.0.0.1:8802/img/noext", 200, "application/octet-stream", "", 302, "basn2c16.png"},
    {"BCC3D1CFE4B6BBACBB6299B4B6C17024928600A3", "http://127.0.0.1:8802/img/not-a-png.png", 200, "image/png", "", 17, ""},
    {"97212653DB05FAF0ACC66AC007DE287124447A82", "http://127.0.0.1:8802/img/palette.png", 200, "image/png", "", 216, "basn3p04.png"},
    {"84D95EEF3C13AAED23FD2F090874295138EB75FB", "http://127.0.0.1:8802/img/palette.png?size=large", 200, "image/png", "", 216, "basn3p04.png"},
    {"B291F54693F0FA84871EDAB4FA2F1B77CAE69A7B", "http://127.0.0.1:8802/img/photo-rgb.png", 200, "image/png", "", 145, "basn2c08.png"},
    {"DAEDA8182C50A28C803A7F93B097E63532362E81", "http://127.0.0.1:8802/img/photo.jpg", 200, "image/jpeg", "", 3006, ""},
    {"19D2111BBA2D258CABB1E06B365AE0EB05B414C9", "http://127.0.0.1:8802/page.html", 200, "text/html; charset=utf-8", "", 598, ""},
};

// The older cache's rows name no sameAs, so for them only the metadata, the body's place and the
// last-use time are checked.
const SampleRow kEsr140[] = {
    {"CF4992FEB80DB0BEEA932FBB7848E392F1536469", "http://127.0.0.1:8765/gz.png", 200, "image/png", "gzip", 104, ""},
    {"A50C74F0A3ABD4CE93333716B1EBFA0FE2B475F3", "http://127.0.0.1:8765/img0.png?v=1", 200, "image/png", "", 98, ""},
    {"162E73C6F507D1DD70899E475BAC05359D9E2D3F", "http://127.0.0.1:8765/img1.png?v=1", 200, "image/png", "", 100, ""},
    {"EBF0FCCC929F26DEB905149CFD82D2ED970A8F5E", "http://127.0.0.1:8765/img2.png?v=1", 200, "image/png", "", 100, ""},
    {"505AE7A9A66B95868210C18FAE39E4CABF6B7A62", "http://127.0.0.1:8765/img3.png?v=1", 200, "image/png", "", 105, ""},
    {"4385F0B422990713B4935ACA6DBB24DDF7E532D8", "http://127.0.0.1:8765/img4.png?v=1", 200, "image/png", "", 106, ""},
    {"6570A399EA31DA1E42A7CC1FCA9C4E6D41B51EEB", "http://127.0.0.1:8765/index.html", 200, "text/html", "", 212, ""},
    {"CF12CC263B60F8193CB05A541138C3540783CC6E", "http://localhost:8765/img0.png", 200, "image/png", "", 98, ""},
};

// Reads length bytes at offset into a vector of that size; when ReadAt fails, an empty vector is
// returned in place of the partly filled one.
std::vector<unsigned char> ReadRange(const ByteSource& source, std::uint64_t offset, std::uint64_t length)
{
    std::vector<unsigned char> bytes(length);
    return source.ReadAt(offset, bytes.data(), bytes.size()) ? bytes : std::vector<unsigned char>{};
}

// Each cache's entries folder must hold exactly the files its rows list, and each file must parse
// to the row's values.
TEST(FirefoxCacheEntry, ReadsEveryEntryOfTheSampleCaches)
{
    const fs::path sample = SampleFolder();
    if (!fs::exists(sample))
        GTEST_SKIP() << "no sample caches at " << sample;
    struct Cache {
        fs::path entries;
        std::span<const SampleRow> rows;
        // Compared with lastUsedMicros after scaling to microseconds, within a tolerance.
        std::int64_t servedAt;  // the responses' Date header, Unix seconds
    };
    // The ESR 153 cache lies inside a profile's cache2 folder, and the ESR 140 cache in a folder
    // of its own; each pairs its entries folder with its rows and serve time.
    const Cache caches[] = {
        {sample / "home/.cache/mozilla/firefox/5t0eo8vr.default-esr/cache2/entries", kEsr153, 1797129507},
        {sample / "firefox-esr140-cache2/entries", kEsr140, 1797129254},
    };
    for (const Cache& cache : caches) {
        SCOPED_TRACE(cache.entries.string());
        // Counting every directory entry makes an extra or a missing file fail here, before any
        // file is parsed.
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(cache.entries), fs::directory_iterator())),
                  cache.rows.size());
        for (const SampleRow& row : cache.rows) {
            SCOPED_TRACE(row.address);
            const FileByteSource file((cache.entries / row.file).string(), false);
            ASSERT_TRUE(file.IsOpen());
            std::string why;
            // On failure, why receives the reason, which the assertion prints.
            const std::optional<WebCacheEntry> entry = ReadFirefoxEntry(file, &why);
            ASSERT_TRUE(entry) << why;
            EXPECT_EQ(entry->address, row.address);
            EXPECT_EQ(entry->status, row.status);
            EXPECT_EQ(entry->contentType, row.contentType);
            EXPECT_EQ(entry->contentEncoding, row.contentEncoding);
            // The body is expected to begin at the very start of the entry file.
            EXPECT_EQ(entry->bodyOffset, 0u);
            EXPECT_EQ(entry->bodyLength, row.storedBytes);
            // Five seconds either way, in microseconds: for ESR 153, 1797129507 s is
            // 1.797129507e15 µs, and values within 5,000,000 µs of that pass.
            EXPECT_NEAR(static_cast<double>(entry->lastUsedMicros), cache.servedAt * 1e6, 5e6);
            // An empty sameAs is tested through its first character; such rows have no file to
            // compare the body with.
            if (*row.sameAs == '\0')
                continue;
            // sample / ".." / "pngsuite" resolves to shared/pngsuite, beside the sample folder.
            const FileByteSource original((sample / ".." / "pngsuite" / row.sameAs).string(), false);
            ASSERT_TRUE(original.IsOpen());
            // The stored body, read from the entry file, must equal the whole PNG file byte for
            // byte.
            EXPECT_EQ(ReadRange(file, entry->bodyOffset, entry->bodyLength), ReadRange(original, 0, original.Size()));
        }
    }
}

} // namespace
