// The search of a Chromium cache tells the user, in one warning, what it
// could not read: damaged shards and block files, and entries whose response
// record is damaged or of a version it does not know. The pictures it could
// read are listed as ever.

#include "BlockfileCacheFixture.h"
#include "BrowserCacheSearch.h"
#include "CacheSkips.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "PngFixture.h"
#include "SimpleCacheFixture.h"
#include "SqliteCacheFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using MAinModule::ImageCount;
using MAinModule::ImageRecords;
namespace sc = simplecachefixture;

std::string Key(const std::string& name)
{
    return "1/0/_dk_http://a.test http://a.test http://a.test/" + name;
}

// Reads record addresses from slot 1 up to ImageCount, in the order the search stored them.
std::vector<std::string> Listed()
{
    std::vector<std::string> addresses;
    for (std::int16_t slot = 1; slot <= ImageCount; ++slot)
        addresses.push_back(ImageRecords[static_cast<std::size_t>(slot)].Address);
    return addresses;
}

void Overwrite(const std::string& file, std::size_t bytes)
{
    // in|out opens the file without truncating it, so only the first bytes become 'X' and the file
    // keeps its length.
    std::fstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
    stream.write(std::string(bytes, 'X').data(), static_cast<std::streamsize>(bytes));
}

// boxes is declared before installed, so it exists when installed routes message boxes to it for
// the test's lifetime. Every warning ends up in boxes.shown rather than on screen.
class SearchWarningTest : public ::testing::Test {
protected:
    std::vector<unsigned char> picture = pngfixture::Encode({.width = 3, .height = 2, .seed = 4});
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::TempDir dir;
    // Built from dir, which is declared earlier and so is already set up.
    std::string folder = dir.Path() + "/Cache_Data";
};

TEST_F(SearchWarningTest, ADamagedShardIsNamedAndTheOthersListed)
{
    std::vector<sqlitecachefixture::Shard> shards(3);
    for (std::size_t i = 0; i < shards.size(); ++i)
        shards[i].resources.push_back(sqlitecachefixture::MakeResource(Key(std::to_string(i) + ".png"), {}, picture));
    // Damaging only the second shard must leave the first and third resources listed.
    ASSERT_TRUE(sqlitecachefixture::WriteCacheFolder(folder, shards));
    Overwrite(folder + "/sqldb1", 16);  // SQLite's own header

    EXPECT_EQ(FindBrowserCacheImages(CacheKind::Chromium, folder, EntryStore::Sqlite),
              MAinModule::SearchOutcome::Searched);

    EXPECT_EQ(Listed(), (std::vector<std::string>{"http://a.test/0.png", "http://a.test/2.png"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The whole box is compared: the text with each line ending in \r, the exclamation style and
    // the Warning title.
    EXPECT_EQ(boxes.shown[0], (platform::RecordingMessageBox::Entry{
                                  "Part of the cache could not be read; the images in it are not listed:\r"
                                  "sqldb1: file is not a database\r",
                                  platform::vbExclamation, "Warning"}));
}

TEST_F(SearchWarningTest, ADamagedBlockFileIsNamedWithTheEntriesItCost)
{
    blockfilefixture::Cache cache;
    cache.tableLength = 1;  // one chain: the damage costs it whole
    for (const char* name : {"a.png", "b.png"}) {
        blockfilefixture::Entry entry;
        entry.key = Key(name);
        entry.body = picture;
        cache.entries.push_back(entry);
    }
    blockfilefixture::Files files = blockfilefixture::BuildCache(cache);
    sc::PutU32(files.at("data_1"), 0, 0x58585858);  // the block file's magic number
    ASSERT_TRUE(blockfilefixture::WriteCache(folder, files));

    EXPECT_EQ(FindBrowserCacheImages(CacheKind::Chromium, folder, EntryStore::Blockfile),
              MAinModule::SearchOutcome::Searched);

    // Neither picture is listed, and the warning names data_1 and reports one skipped entry.
    EXPECT_EQ(ImageCount, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt,
              "Part of the cache could not be read; the images in it are not listed:\r"
              "data_1: its header is not that of a block file of this cache (damaged)\r"
              "1 entry skipped as damaged.\r");
    EXPECT_EQ(boxes.shown[0].style, platform::vbExclamation);
}

// A response record of a version Chromium has not written yet cannot be
// read: its entries are not listed, but counted, apart from damaged ones.
TEST_F(SearchWarningTest, RecordsOfAnUnknownVersionAreCountedNotListedSilently)
{
    // Five entries; the ones at indexes 1 to 3 are altered below, while 0 and 4 stay valid and
    // must be listed.
    std::vector<sc::FolderEntry> entries(5);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].entry.key = Key(std::to_string(i) + ".png");
        entries[i].entry.body = picture;
    }
    // Of these three faulty entries, the warning counts one as damaged and two as written in a
    // version it does not know.
    entries[1].entry.response.version = 4;
    entries[2].entry.response.version = 200;
    entries[3].entry.response.statusLine = "XTTP/1.1 200 OK";
    ASSERT_TRUE(sc::WriteCacheFolder(folder, entries));

    EXPECT_EQ(FindBrowserCacheImages(CacheKind::Chromium, folder), MAinModule::SearchOutcome::Searched);

    std::vector<std::string> listed = Listed();
    // Sorted, so the check does not depend on the order in which the search lists the entries.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"http://a.test/0.png", "http://a.test/4.png"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt,
              "Part of the cache could not be read; the images in it are not listed:\r"
              "1 entry skipped as damaged.\r"
              "2 entries skipped: their response records are of a version Glintrove does not know.\r");
}

TEST(CacheSkips, NamesFiveFilesOnceEachAndCountsTheRest)
{
    CacheSkips skips;
    // With nothing recorded, the text is empty, so no warning is shown.
    EXPECT_EQ(CacheSkipsText(skips), "");
    // Seven files are added, and the text names only the first five; f_000005 and f_000006 become
    // "and 2 more files".
    for (int i = 0; i < 7; ++i)
        skips.AddFile("f_00000" + std::to_string(i), "missing");
    // A second reason for a file already named adds no line; f_000000 keeps its first reason.
    skips.AddFile("f_000000", "another reason");
    // A fault of None adds nothing, and the single UnknownVersion entry gets the singular wording.
    skips.Count(ResponseRecordFault::None);
    skips.Count(ResponseRecordFault::UnknownVersion);
    EXPECT_EQ(CacheSkipsText(skips),
              "Part of the cache could not be read; the images in it are not listed:\r"
              "f_000000: missing\rf_000001: missing\rf_000002: missing\rf_000003: missing\rf_000004: missing\r"
              "and 2 more files.\r"
              "1 entry skipped: its response record is of a version Glintrove does not know.\r");
}

} // namespace
