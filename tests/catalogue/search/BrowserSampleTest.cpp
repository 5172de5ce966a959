// The caches that Firefox and Chromium wrote, where they are available
// beside the project: every picture listed with its address, exported byte
// for byte and previewed as the original file is.

#include "BrowserCacheSearch.h"
#include "ImageExport.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "modPNG.h"
#include "PictureBox.h"
#include "SampleFiles.h"
#include "PictureEntry.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using MAinModule::ImageCount;
using MAinModule::ImageRecords;

// The sample caches and the PngSuite files both lie in shared, one level above
// GLINTROVE_SOURCE_DIR.
const fs::path Shared = fs::path(GLINTROVE_SOURCE_DIR) / "../shared";

// Address -> the file (below ../shared) the decoded body equals (page 8802 of the sample).
const std::map<std::string, std::string> Originals = {
    {"http://127.0.0.1:8802/img/big.png", "browser-cache-sample/originals/big.png"},
    {"http://127.0.0.1:8802/gallery/", "pngsuite/basn3p04.png"},
    {"http://127.0.0.1:8802/icons/smile.bin", "pngsuite/basn6a08.png"},
    {"http://127.0.0.1:8802/img/brotli.png", "pngsuite/basn3p08.png"},
    {"http://127.0.0.1:8802/img/copy-of-photo.png", "pngsuite/basn2c08.png"},
    {"http://127.0.0.1:8802/img/deflated.png", "pngsuite/basn3p02.png"},
    {"http://127.0.0.1:8802/img/grey-alpha.png", "pngsuite/basn4a16.png"},
    {"http://127.0.0.1:8802/img/gzipped.png", "pngsuite/basn0g04.png"},
    {"http://127.0.0.1:8802/img/interlaced.png", "pngsuite/basi6a08.png"},
    {"http://127.0.0.1:8802/img/my%20picture.png", "pngsuite/basn0g16.png"},
    {"http://127.0.0.1:8802/img/noext", "pngsuite/basn2c16.png"},
    {"http://127.0.0.1:8802/img/palette.png", "pngsuite/basn3p04.png"},
    {"http://127.0.0.1:8802/img/palette.png?size=large", "pngsuite/basn3p04.png"},
    {"http://127.0.0.1:8802/img/photo-rgb.png", "pngsuite/basn2c08.png"},
};

using sampletest::Pixels;
using sampletest::ReadAll;

// One instance of the test below: name becomes the test's suffix, kind and store are passed to the
// search, and folder is relative to browser-cache-sample.
struct SampleCache {
    const char* name;
    CacheKind kind;
    EntryStore store;
    const char* folder;  // below browser-cache-sample
};

// SetUp skips the test when the cache folder or the pngsuite folder is missing, since the
// originals are needed to check the bodies.
class BrowserSampleTest : public ::testing::TestWithParam<SampleCache> {
protected:
    void SetUp() override
    {
        folder = (Shared / "browser-cache-sample" / GetParam().folder).string();
        if (!fs::is_directory(folder) || !fs::is_directory(Shared / "pngsuite"))
            GTEST_SKIP() << "no sample cache at " << folder;
    }
    // Messages the search shows are recorded in boxes while the fixture lives; installed is
    // declared after boxes, so it is built after it and destroyed before it.
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    std::string folder;
};

TEST_P(BrowserSampleTest, EveryPictureIsListedExportedAndPreviewedAsTheOriginal)
{
    ASSERT_EQ(FindBrowserCacheImages(GetParam().kind, folder, GetParam().store), MAinModule::SearchOutcome::Searched);
    // Only Chromium's other two formats were written with the large picture.
    const bool withBig = GetParam().store != EntryStore::File;
    // Keyed by address, so the size check below counts distinct addresses, and the content types
    // of two entries can be looked up by name.
    std::map<std::string, std::string> listed;
    for (std::int16_t slot = 1; slot <= ImageCount; ++slot) {
        const ImageRecord& record = ImageRecords[static_cast<std::size_t>(slot)];
        listed[record.Address] = record.ContentType;
        const auto original = Originals.find(record.Address);
        // Every listed picture must be one of the known originals; an unexpected address stops the
        // test here.
        ASSERT_NE(original, Originals.end()) << record.Address;
        const std::vector<unsigned char> expected = ReadAll(Shared / original->second);
        // The size reported for the record is the decoded body's, compared with the original
        // file's size, so it must match even for the gzip, deflate and br entries.
        EXPECT_EQ(RecordBodySize(record), expected.size()) << record.Address;

        platform::PictureBox fromCache;
        platform::PictureBox fromFile;
        // The body decoded in full, up to MaxDecodedBodyBytes.
        const auto body = RecordBodyBytes(record, MaxDecodedBodyBytes);
        ASSERT_TRUE(body) << record.Address;
        // The cached body and the original file are each previewed, and their pixels must match.
        ASSERT_TRUE(modPNG::LoadPngPreviewFromMemory(*body, fromCache));
        ASSERT_TRUE(modPNG::LoadPngPreview((Shared / original->second).string(), fromFile));
        EXPECT_EQ(Pixels(fromCache), Pixels(fromFile)) << record.Address;
    }
    // Originals has 14 addresses, so 14 are expected with big.png and 13 without.
    EXPECT_EQ(listed.size(), Originals.size() - (withBig ? 0 : 1));
    // smile.bin keeps the Content-Type its response sent, although its body is a PNG.
    EXPECT_EQ(listed["http://127.0.0.1:8802/icons/smile.bin"], "application/octet-stream");
    EXPECT_EQ(listed["http://127.0.0.1:8802/img/brotli.png"], "image/png");

    testsupport::TempDir target;
    // One true flag for each record, so every listed picture is exported.
    const ImageExport::ExportResult result =
        ImageExport::ExportImages(std::vector<bool>(static_cast<std::size_t>(ImageCount), true), target.Path());
    EXPECT_TRUE(result.Succeeded());
    // palette.png and palette.png?size=large hold the same bytes: one file.
    EXPECT_EQ(result.skipped.size(), 1u);
    // Twelve files without big.png: the 13 listed pictures less the one skipped, which matches the
    // count of copied files checked below.
    std::map<std::string, std::string> files = {
        {"127.0.0.1.png", "pngsuite/basn3p04.png"},  {"smile.png", "pngsuite/basn6a08.png"},     {"brotli.png", "pngsuite/basn3p08.png"},
        {"copy-of-photo.png", "pngsuite/basn2c08.png"}, {"deflated.png", "pngsuite/basn3p02.png"}, {"grey-alpha.png", "pngsuite/basn4a16.png"},
        {"gzipped.png", "pngsuite/basn0g04.png"},    {"interlaced.png", "pngsuite/basi6a08.png"}, {"my picture.png", "pngsuite/basn0g16.png"},
        {"noext.png", "pngsuite/basn2c16.png"},      {"palette.png", "pngsuite/basn3p04.png"},    {"photo-rgb.png", "pngsuite/basn2c08.png"},
    };
    if (withBig)
        files["big.png"] = "browser-cache-sample/originals/big.png";
    EXPECT_EQ(result.copied.size(), files.size());
    // Each exported file must equal its original byte for byte.
    for (const auto& [name, original] : files)
        EXPECT_EQ(ReadAll(target.Path() + "/" + name), ReadAll(Shared / original)) << name;
}

// Four caches, each shown under its name: the Firefox and Chromium simple caches store one file
// per entry, and the other two use Chromium's blockfile and SQLite stores.
INSTANTIATE_TEST_SUITE_P(
    Caches, BrowserSampleTest,
    ::testing::Values(
        SampleCache{"Firefox", CacheKind::Firefox, EntryStore::File,
                    "home/.cache/mozilla/firefox/5t0eo8vr.default-esr/cache2"},
        SampleCache{"ChromiumSimple", CacheKind::Chromium, EntryStore::File,
                    "home/.cache/chromium/Default/Cache/Cache_Data"},
        SampleCache{"ChromiumBlockfile", CacheKind::Chromium, EntryStore::Blockfile,
                    "wine-prefix/drive_c/users/root/AppData/Local/Chromium/User Data/Default/Cache/Cache_Data"},
        SampleCache{"ChromiumSqlite", CacheKind::Chromium, EntryStore::Sqlite, "chromium-sql-cache"}),
    [](const auto& info) { return std::string(info.param.name); });

// The older Firefox's cache, run with --profile: metadata version 3.
TEST(BrowserSample, TheOlderFirefoxCacheListsItsSevenPictures)
{
    // Skipped when the older cache is absent; its folder needs no fixture, so the message box
    // service is installed locally.
    const fs::path folder = Shared / "browser-cache-sample/firefox-esr140-cache2";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no sample cache at " << folder;
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    // The search reads this cache, whose entries hold metadata version 3.
    ASSERT_EQ(FindBrowserCacheImages(CacheKind::Firefox, folder.string()), MAinModule::SearchOutcome::Searched);
    std::vector<std::string> addresses;
    for (std::int16_t slot = 1; slot <= ImageCount; ++slot)
        addresses.push_back(ImageRecords[static_cast<std::size_t>(slot)].Address);
    // Sorted, because the listed order follows the entries' last use and only the set of addresses
    // is checked. Eight entries yield seven pictures: index.html is not one.
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(addresses, (std::vector<std::string>{
                             "http://127.0.0.1:8765/gz.png", "http://127.0.0.1:8765/img0.png?v=1",
                             "http://127.0.0.1:8765/img1.png?v=1", "http://127.0.0.1:8765/img2.png?v=1",
                             "http://127.0.0.1:8765/img3.png?v=1", "http://127.0.0.1:8765/img4.png?v=1",
                             "http://localhost:8765/img0.png"}));
}

} // namespace
