// A record's thumbnail made from fixture caches as the search records them:
// a Firefox cache2 entry and a Wine cache file, a damaged picture, a file
// gone since the search, and all of them through the queue on two threads.

#include "FileList.h"
#include "FirefoxCacheFixture.h"
#include "FolderList.h"
#include "BrowserCacheSearch.h"
#include "MAinModule.h"
#include "MessageBox.h"
#include "PngFixture.h"
#include "QueueProbe.h"
#include "RecordThumbnail.h"
#include "TempDir.h"
#include "ThumbnailQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kBox = 160;

// A 300 x 200 picture of one colour, so that every thumbnail pixel is known.
constexpr std::uint16_t kRed = 200, kGreen = 40, kBlue = 10;

std::vector<unsigned char> OneColourPng()
{
    pngfixture::Image image;
    image.width = 300;
    image.height = 200;
    for (int i = 0; i < 300 * 200; ++i)
        image.samples.insert(image.samples.end(), {kRed, kGreen, kBlue});
    return pngfixture::EncodeImage(image);
}

// The same with a byte of its pixel data changed: its headers read, its
// pixels do not (the chunk's checksum no longer matches).
std::vector<unsigned char> DamagedPng()
{
    std::vector<unsigned char> png = OneColourPng();
    const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
    EXPECT_NE(idat, png.end());
    idat[10] ^= 0x55;
    return png;
}

void ExpectOneColour(const ThumbnailOutcome& outcome)
{
    ASSERT_EQ(outcome.failure, ThumbnailFailure::None) << outcome.reason;
    ASSERT_TRUE(outcome.thumbnail);
    EXPECT_TRUE(outcome.reason.empty());
    EXPECT_EQ(outcome.kind, PictureKind::Png);
    const ThumbnailSize fitted = FitWithin(300, 200, kBox);
    EXPECT_EQ(outcome.thumbnail->width, fitted.width);
    EXPECT_EQ(outcome.thumbnail->height, fitted.height);
    const std::vector<std::uint8_t>& pixels = outcome.thumbnail->pixels;
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(fitted.width) * static_cast<std::size_t>(fitted.height) * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const int bgr[3] = {kBlue, kGreen, kRed};
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(pixels[i + static_cast<std::size_t>(c)] - bgr[c]), 1) << "byte " << i + c;
    }
}

class RecordThumbnailTest : public ::testing::Test {
protected:
    // The records a Wine search of a cache holding these files makes.
    std::vector<ImageRecord> WineRecords(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& files)
    {
        const std::string ie5 = dir.Path() + "/Content.IE5";
        fs::create_directories(ie5 + "/A1B2C3D4");
        for (const auto& [name, bytes] : files)
            EXPECT_TRUE(pngfixture::WriteBytes(ie5 + "/A1B2C3D4/" + name, bytes));
        platform::FolderList Dir1;
        platform::FileList File1{"*.bin"};
        EXPECT_EQ(MAinModule::FindCachedImagesIn(ie5, Dir1, File1), MAinModule::SearchOutcome::Searched);
        return Listed();
    }

    // The records a Firefox search of a cache2 folder holding these pictures makes.
    std::vector<ImageRecord> FirefoxRecords(const std::vector<std::vector<unsigned char>>& bodies)
    {
        std::vector<firefoxfixture::Entry> entries;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            firefoxfixture::Entry entry;
            entry.key = firefoxfixture::Key("http://a.test/" + std::to_string(i) + ".png");
            entry.body = bodies[i];
            entry.lastFetched = static_cast<std::uint32_t>(1000 - i);  // listed in this order
            entries.push_back(entry);
        }
        EXPECT_TRUE(firefoxfixture::WriteCache(cache2, entries));
        EXPECT_EQ(FindBrowserCacheImages(CacheKind::Firefox, cache2), MAinModule::SearchOutcome::Searched);
        return Listed();
    }

    static std::vector<ImageRecord> Listed()
    {
        return {MAinModule::ImageRecords.begin() + 1, MAinModule::ImageRecords.begin() + 1 + MAinModule::ImageCount};
    }

    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::TempDir dir;
    std::string cache2 = dir.Path() + "/cache2";
};

TEST_F(RecordThumbnailTest, AFirefoxEntrysPicture)
{
    const std::vector<ImageRecord> records = FirefoxRecords({OneColourPng()});
    ASSERT_EQ(records.size(), 1u);
    ExpectOneColour(MakeRecordThumbnail(records[0], kBox));
}

TEST_F(RecordThumbnailTest, AWineCacheFile)
{
    const std::vector<ImageRecord> records = WineRecords({{"picture[1].bin", OneColourPng()}});
    ASSERT_EQ(records.size(), 1u);
    ExpectOneColour(MakeRecordThumbnail(records[0], kBox));
}

// Its headers say PNG, its pixels cannot be decoded: Damaged, with a reason.
TEST_F(RecordThumbnailTest, APictureThatCannotBeDecoded)
{
    for (const ImageRecord& record :
         {WineRecords({{"damaged.bin", DamagedPng()}}).at(0), FirefoxRecords({DamagedPng()}).at(0)}) {
        SCOPED_TRACE(record.FullPath);
        const ThumbnailOutcome outcome = MakeRecordThumbnail(record, kBox);
        EXPECT_EQ(outcome.failure, ThumbnailFailure::Damaged);
        EXPECT_FALSE(outcome.thumbnail);
        EXPECT_EQ(outcome.kind, PictureKind::Png);
        EXPECT_FALSE(outcome.reason.empty());
    }
}

// The file removed after the search: Unreadable, of the record's kind, with
// the entry reader's why when it has one.
TEST_F(RecordThumbnailTest, AFileGoneSinceTheSearch)
{
    ImageRecord wine = WineRecords({{"gone.bin", OneColourPng()}}).at(0);
    ImageRecord firefox = FirefoxRecords({OneColourPng()}).at(0);
    wine.Picture = PictureKind::Gif;  // as a search for GIFs would have recorded it
    ASSERT_TRUE(fs::remove(wine.FullPath));
    ASSERT_TRUE(fs::remove(firefox.FullPath));

    const ThumbnailOutcome fromWine = MakeRecordThumbnail(wine, kBox);
    EXPECT_EQ(fromWine.failure, ThumbnailFailure::Unreadable);
    EXPECT_EQ(fromWine.kind, PictureKind::Gif);
    EXPECT_EQ(fromWine.reason, "It cannot be read from the cache now");
    EXPECT_FALSE(fromWine.thumbnail);

    const ThumbnailOutcome fromFirefox = MakeRecordThumbnail(firefox, kBox);
    EXPECT_EQ(fromFirefox.failure, ThumbnailFailure::Unreadable);
    EXPECT_EQ(fromFirefox.kind, PictureKind::Png);
    EXPECT_EQ(fromFirefox.reason, "The entry is no longer in the cache");
}

// The same records through the queue on two threads: each handed over once,
// as MakeRecordThumbnail makes it on its own.
TEST_F(RecordThumbnailTest, ThroughTheQueue)
{
    std::vector<ImageRecord> records = FirefoxRecords({OneColourPng(), DamagedPng()});
    const std::vector<ImageRecord> wine = WineRecords({{"a.bin", OneColourPng()}, {"b.bin", DamagedPng()}});
    records.insert(records.end(), wine.begin(), wine.end());
    ASSERT_EQ(records.size(), 4u);
    ImageRecord gone = records[0];
    gone.FullPath += ".gone";
    records.push_back(gone);

    thumbnailtest::Deliveries deliveries;
    ThumbnailQueue queue(deliveries.Sink(), 2);
    const std::uint64_t set = queue.Reset(records);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < static_cast<int>(records.size()); ++i)
            queue.Request(i, kBox, i == 3);
    }
    queue.WaitIdle();

    std::vector<thumbnailtest::Delivered> seen = deliveries.Seen();
    ASSERT_EQ(seen.size(), records.size());
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    const ThumbnailFailure expected[] = {ThumbnailFailure::None, ThumbnailFailure::Damaged, ThumbnailFailure::None,
                                         ThumbnailFailure::Damaged, ThumbnailFailure::Unreadable};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].position, static_cast<int>(i));
        EXPECT_EQ(seen[i].set, set);
        EXPECT_EQ(seen[i].box, kBox);
        EXPECT_EQ(seen[i].outcome.failure, expected[i]);
        const ThumbnailOutcome alone = MakeRecordThumbnail(records[i], kBox);
        EXPECT_EQ(seen[i].outcome.reason, alone.reason);
        ASSERT_EQ(seen[i].outcome.thumbnail.has_value(), alone.thumbnail.has_value());
        if (alone.thumbnail) {
            EXPECT_EQ(seen[i].outcome.thumbnail->pixels, alone.thumbnail->pixels);
        }
    }
    ExpectOneColour(seen[0].outcome);
}

} // namespace
