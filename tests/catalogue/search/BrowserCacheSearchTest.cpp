// The search of Firefox and Chromium caches: which entries are pictures,
// their order and the table's limit, and what happens to entries that change
// or vanish under a running browser.

#include "BlockfileCacheFixture.h"
#include "BrowserCacheSearch.h"
#include "FirefoxCacheFixture.h"
#include "ImageExport.h"
#include "MAinModule.h"
#include "PictureSniff.h"
#include "MessageBox.h"
#include "PictureEntry.h"
#include "PngFixture.h"
#include "SimpleCacheFixture.h"
#include "SqliteCacheFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using MAinModule::ImageCount;
using MAinModule::ImageRecords;

std::vector<unsigned char> Png(std::uint32_t seed)
{
    return pngfixture::Encode({.width = 3, .height = 2, .seed = seed});
}

std::vector<std::string> ListedAddresses()
{
    std::vector<std::string> addresses;
    for (std::int16_t slot = 1; slot <= ImageCount; ++slot)
        addresses.push_back(ImageRecords[static_cast<std::size_t>(slot)].Address);
    return addresses;
}

class BrowserCacheSearchTest : public ::testing::Test {
protected:
    firefoxfixture::Entry Picture(const std::string& address, std::uint32_t lastFetched, std::uint32_t seed = 1)
    {
        firefoxfixture::Entry entry;
        entry.key = firefoxfixture::Key(address);
        entry.body = Png(seed);
        entry.lastFetched = lastFetched;
        return entry;
    }

    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::TempDir dir;
    std::string cache2 = dir.Path() + "/cache2";
};

// Only 2xx responses whose body is a PNG count, whatever the address or the
// Content-Type says; the newest comes first.
TEST_F(BrowserCacheSearchTest, PicturesAreTheEntriesWhoseBodyIsAPng)
{
    std::vector<firefoxfixture::Entry> entries = {
        Picture("http://a.test/old.png", 100), Picture("http://a.test/new.bin", 300),
        Picture("http://a.test/middle", 200)};
    entries[1].responseHead = firefoxfixture::ResponseHead("application/octet-stream");
    firefoxfixture::Entry notFound = Picture("http://a.test/missing.png", 400);
    notFound.responseHead = firefoxfixture::ResponseHead("image/png", "", "HTTP/1.1 404 Not Found");
    firefoxfixture::Entry html = Picture("http://a.test/fake.png", 500);
    html.body.assign({'<', 'h', 't', 'm', 'l', '>'});
    firefoxfixture::Entry unknownEncoding = Picture("http://a.test/dict.png", 600);
    unknownEncoding.responseHead = firefoxfixture::ResponseHead("image/png", "dcb");
    entries.insert(entries.end(), {notFound, html, unknownEncoding});
    ASSERT_TRUE(firefoxfixture::WriteCache(cache2, entries));

    EXPECT_EQ(FindBrowserCacheImages(CacheKind::Firefox, cache2), MAinModule::SearchOutcome::Searched);

    EXPECT_EQ(ListedAddresses(),
              (std::vector<std::string>{"http://a.test/new.bin", "http://a.test/middle", "http://a.test/old.png"}));
    const ImageRecord& first = ImageRecords[1];
    EXPECT_EQ(first.Kind, CacheKind::Firefox);
    EXPECT_EQ(first.FolderPath, cache2 + "/entries");
    EXPECT_EQ(first.FileName, firefoxfixture::EntryFileName(entries[1].key));
    EXPECT_EQ(first.FullPath, first.FolderPath + "/" + first.FileName);
    EXPECT_EQ(first.ContentType, "application/octet-stream");
    EXPECT_EQ(first.LastUsedMicros, 300'000'000);
    EXPECT_TRUE(boxes.shown.empty());
}

// More pictures than the table holds: the newest 500, and the user is told.
TEST_F(BrowserCacheSearchTest, OnlyTheNewest500AreListed)
{
    std::vector<firefoxfixture::Entry> entries;
    for (std::uint32_t i = 0; i < 503; ++i)
        entries.push_back(Picture("http://a.test/" + std::to_string(i) + ".png", 1000 + i, i));
    ASSERT_TRUE(firefoxfixture::WriteCache(cache2, entries));

    FindBrowserCacheImages(CacheKind::Firefox, cache2);

    ASSERT_EQ(ImageCount, 500);
    EXPECT_EQ(ImageRecords[1].Address, "http://a.test/502.png");
    EXPECT_EQ(ImageRecords[500].Address, "http://a.test/3.png");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (platform::RecordingMessageBox::Entry{
                                  "Found 503 images; only the newest 500 are listed.", 64, "Information"}));
}

// A link, a FIFO or a folder named like an entry is never opened as one; a
// damaged entry is passed over and the others are read.
TEST_F(BrowserCacheSearchTest, WhatIsNotARegularEntryIsPassedOver)
{
    const firefoxfixture::Entry good = Picture("http://a.test/good.png", 100);
    firefoxfixture::Entry cut = Picture("http://a.test/cut.png", 200);
    ASSERT_TRUE(firefoxfixture::WriteCache(cache2, {good, cut}));
    const std::string entries = cache2 + "/entries/";
    const std::string goodFile = entries + firefoxfixture::EntryFileName(good.key);
    fs::resize_file(entries + firefoxfixture::EntryFileName(cut.key), 40);
    fs::create_symlink(goodFile, entries + "0000000000000000000000000000000000000001");
    ASSERT_EQ(::mkfifo((entries + "0000000000000000000000000000000000000002").c_str(), 0600), 0);
    fs::create_directory(entries + "0000000000000000000000000000000000000003");

    FindBrowserCacheImages(CacheKind::Firefox, cache2);

    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"http://a.test/good.png"}));
}

TEST_F(BrowserCacheSearchTest, AFolderThatCannotBeReadIsReported)
{
    EXPECT_EQ(FindBrowserCacheImages(CacheKind::Chromium, dir.Path() + "/none"),
              MAinModule::SearchOutcome::FolderUnreadable);
    EXPECT_EQ(ImageCount, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt, "Could not read the folder: " + dir.Path() + "/none");
}

// The browser may remove or reuse an entry's file after the search: its body
// is then not read from whatever the file has become.
TEST_F(BrowserCacheSearchTest, AnEntryThatVanishedOrChangedIsNotRead)
{
    const firefoxfixture::Entry a = Picture("http://a.test/a.png", 100, 1);
    const firefoxfixture::Entry b = Picture("http://a.test/b.png", 200, 2);
    ASSERT_TRUE(firefoxfixture::WriteCache(cache2, {a, b}));
    FindBrowserCacheImages(CacheKind::Firefox, cache2);
    ASSERT_EQ(ImageCount, 2);
    EXPECT_EQ(RecordBodyBytes(ImageRecords[1], MaxDecodedBodyBytes), b.body);

    fs::remove(ImageRecords[1].FullPath);
    firefoxfixture::Entry reused = Picture("http://a.test/other.png", 300, 3);
    ASSERT_TRUE(firefoxfixture::WriteFile(ImageRecords[2].FullPath, firefoxfixture::Build(reused)));

    std::string why;
    EXPECT_FALSE(RecordBodyBytes(ImageRecords[1], MaxDecodedBodyBytes, &why));
    EXPECT_EQ(why, "the entry is no longer in the cache");
    EXPECT_FALSE(RecordBodyBytes(ImageRecords[2], MaxDecodedBodyBytes, &why));
    EXPECT_EQ(why, "the entry has changed since the search");

    // The same address, its body emptied: no picture any more.
    reused = Picture("http://a.test/a.png", 300);
    reused.body.clear();
    ASSERT_TRUE(firefoxfixture::WriteFile(ImageRecords[2].FullPath, firefoxfixture::Build(reused)));
    EXPECT_FALSE(RecordBodyBytes(ImageRecords[2], MaxDecodedBodyBytes, &why));
    EXPECT_EQ(why, "the entry has changed since the search");
}

// Chromium's blockfile and SQLite formats keep bodies inside the cache's own
// files, which the browser rewrites in place: a body changed since the search
// or while it is read is never handed on, nor exported, as the picture.
class EmbeddedEntryChangeTest : public BrowserCacheSearchTest, public ::testing::WithParamInterface<EntryStore> {
protected:
    static constexpr const char* kKey = "1/0/_dk_http://a.test http://a.test http://a.test/a.png";

    // The signature, then bytes of fill: 12 KiB, read in several pieces.
    static std::vector<unsigned char> Body(unsigned char fill, std::size_t size = 12 * 1024)
    {
        std::vector<unsigned char> body(size, fill);
        std::copy_n(PngSignature.data(), std::min<std::size_t>(size, 8), body.begin());
        return body;
    }

    // The cache with the one entry holding body, as the browser leaves it.
    void Write(const std::vector<unsigned char>& body)
    {
        if (GetParam() == EntryStore::Blockfile) {
            blockfilefixture::Entry entry;
            entry.key = kKey;
            entry.body = body;
            blockfilefixture::Cache cache;
            cache.entries.push_back(entry);
            ASSERT_TRUE(blockfilefixture::WriteCache(folder, blockfilefixture::BuildCache(cache)));
        } else {
            sqlitecachefixture::Shard shard;
            shard.resources.push_back(sqlitecachefixture::MakeResource(kKey, {}, body));
            ASSERT_TRUE(sqlitecachefixture::WriteCacheFolder(folder, {shard}));
        }
    }

    // The same entry's body overwritten where it lies, as the browser writes.
    void Rewrite(const std::vector<unsigned char>& body)
    {
        if (GetParam() == EntryStore::Blockfile)
            Write(body);  // the same places, each file overwritten as it is
        else
            ASSERT_TRUE(sqlitecachefixture::RewriteBlob(folder + "/sqldb0", 1, body));
    }

    void Search(const std::vector<unsigned char>& body)
    {
        Write(body);
        ASSERT_EQ(FindBrowserCacheImages(CacheKind::Chromium, folder, GetParam()), MAinModule::SearchOutcome::Searched);
        ASSERT_EQ(ImageCount, 1);
    }

    std::string folder = dir.Path() + "/Cache_Data";
};

TEST_P(EmbeddedEntryChangeTest, ABodyChangedSinceTheSearchIsNotRead)
{
    const std::vector<unsigned char> listed = Body('a');
    std::vector<unsigned char> html(listed.size(), ' ');
    std::copy_n("<html>", 6, html.begin());
    const struct {
        const char* what;
        std::vector<unsigned char> body;
    } cases[] = {
        {"emptied", {}},
        {"cut short", Body('a', 5000)},
        {"longer", Body('a', 13 * 1024)},
        {"no longer a picture", html},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Search(listed);
        EXPECT_EQ(RecordBodyBytes(ImageRecords[1], MaxDecodedBodyBytes), listed);  // read twice, unchanged
        Write(c.body);
        std::string why;
        EXPECT_FALSE(RecordBodyBytes(ImageRecords[1], MaxDecodedBodyBytes, &why));
        EXPECT_EQ(why, "the entry has changed since the search");

        testsupport::TempDir target;
        const auto result = ImageExport::ExportImages({true}, target.Path());
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].reason, "the entry has changed since the search");
        EXPECT_TRUE(fs::is_empty(target.Path()));  // nothing half-written left behind
    }
}

TEST_P(EmbeddedEntryChangeTest, ABodyRewrittenWhileItIsReadIsNotHandedOn)
{
    const std::vector<unsigned char> listed = Body('a');
    Search(listed);
    // The browser writes the next version, of the same size, over the body
    // after its first piece was read.
    std::vector<unsigned char> handedOn;
    std::string why;
    const bool whole = ReadRecordBody(
        ImageRecords[1], MaxDecodedBodyBytes,
        [&](std::span<const unsigned char> piece) {
            if (handedOn.empty())
                Rewrite(Body('b'));
            handedOn.insert(handedOn.end(), piece.begin(), piece.end());
            return true;
        },
        &why);
    // The fixture does tear the read: both versions were handed on.
    EXPECT_EQ(handedOn.size(), listed.size());
    EXPECT_EQ(handedOn[9], 'a');
    EXPECT_EQ(handedOn.back(), 'b');
    EXPECT_FALSE(whole);
    EXPECT_EQ(why, "the entry has changed since the search");

    // Read again once the browser is done, it is the new version.
    EXPECT_EQ(RecordBodyBytes(ImageRecords[1], MaxDecodedBodyBytes), Body('b'));
}

INSTANTIATE_TEST_SUITE_P(Chromium, EmbeddedEntryChangeTest, ::testing::Values(EntryStore::Blockfile, EntryStore::Sqlite),
                         [](const ::testing::TestParamInfo<EntryStore>& info) {
                             return info.param == EntryStore::Blockfile ? "Blockfile" : "Sqlite";
                         });

// Chromium's order comes from the index's last-use times where it has them.
TEST_F(BrowserCacheSearchTest, ChromiumEntriesAreOrderedByTheIndexsLastUse)
{
    std::vector<simplecachefixture::FolderEntry> entries;
    for (int i = 0; i < 3; ++i) {
        simplecachefixture::FolderEntry entry;
        entry.entry.key = "1/0/_dk_http://a.test http://a.test http://a.test/" + std::to_string(i) + ".png";
        entry.entry.body = Png(static_cast<std::uint32_t>(i));
        entry.lastUsed = simplecachefixture::ChromiumTime(1'800'000'000 + (i == 1 ? 100 : i));
        entries.push_back(entry);
    }
    const std::string folder = dir.Path() + "/Cache_Data";
    ASSERT_TRUE(simplecachefixture::WriteCacheFolder(folder, entries));

    FindBrowserCacheImages(CacheKind::Chromium, folder);

    EXPECT_EQ(ListedAddresses(), (std::vector<std::string>{"http://a.test/1.png", "http://a.test/2.png",
                                                           "http://a.test/0.png"}));
    EXPECT_EQ(ImageRecords[1].LastUsedMicros, std::int64_t{1'800'000'100} * 1'000'000);
}

} // namespace
