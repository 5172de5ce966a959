/*
 * Drives MAinModule::FindCachedImages over a temporary Wine prefix and checks the module-wide
 * ImageRecords table (1-based, at most 500 slots) and ImageCount, as well as every message box the
 * crawl shows. The crawl reads the Cache folder from the prefix's registry, descends into that
 * folder's first sub-folder and records files from each sub-folder below it, by the "*.bin"
 * pattern or by PNG content. PointerNotingBox records each box together with the mouse pointer
 * shown at that moment, and CrawlTest's Crawl and Rows wrap one crawl and the read-back of its
 * slots. ImageRecords and ImageCount persist across crawls, which some tests rely on.
 */
#include "MAinModule.h"

#include "FileList.h"
#include "FolderList.h"
#include "MessageBox.h"
#include "MousePointer.h"
#include "PictureSniff.h"
#include "ScopedEnv.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using MAinModule::ImageCount;
using MAinModule::ImageRecords;

// Records each box together with the mouse pointer at the moment it showed.
class PointerNotingBox final : public platform::MessageBoxService {
public:
    // The defaulted == lets a test compare whole boxes, pointer included, in one EXPECT_EQ.
    struct Entry {
        std::string prompt;
        int style;
        std::string title;
        int pointer;
        bool operator==(const Entry&) const = default;
    };
    // The pointer is read when the box shows, so a test can tell whether the hourglass was still
    // on at that point.
    void Show(const std::string& prompt, int style, const std::string& title) override
    {
        shown.push_back({prompt, style, title, platform::MousePointer()});
    }
    std::vector<Entry> shown;
};

// (FileName, FolderPath, FullPath) of one slot.
using Row = std::tuple<std::string, std::string, std::string>;

// at() throws for a slot past the table instead of reading beyond it.
Row RowOf(std::int32_t slot)
{
    const ImageRecord& r = ImageRecords.at(static_cast<std::size_t>(slot));
    return {r.FileName, r.FolderPath, r.FullPath};
}

class CrawlTest : public ::testing::Test {
protected:
    // The boxes are cleared first, so each check covers one crawl only. On return the pointer must
    // be back to default on every path, success or failure.
    void Crawl()
    {
        boxes.shown.clear();
        MAinModule::FindCachedImages(Dir1, File1);
        EXPECT_EQ(platform::MousePointer(), platform::vbDefault);
    }

    // Rows keeps slot order without sorting, so the tests below also check the crawl's order.
    std::vector<Row> Rows() const
    {
        std::vector<Row> rows;
        for (std::int32_t slot = 1; slot <= ImageCount; ++slot)
            rows.push_back(RowOf(slot));
        return rows;
    }

    testsupport::WinePrefixFixture prefix;
    PointerNotingBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    platform::FolderList Dir1;
    // The pattern names the files matched by name; its staying "*.bin" is checked after a search
    // by content.
    platform::FileList File1{"*.bin"};
};

// Only files directly inside each sub-folder of Content.IE5 are taken; the other root folder Later
// is never entered. The match ignores case (PIC.BIN), but skips a.bin.txt and the folder named
// folder.bin. The order a, b, PIC also ignores case, because a plain byte sort would put PIC
// first.
TEST_F(CrawlTest, RecordsOnlyTheFilesOfTheFirstSubFoldersSubFolders)
{
    const std::string ie5 = prefix.MakeCache("cache");
    prefix.MakeFile("cache/Content.IE5/A/b.bin");
    prefix.MakeFile("cache/Content.IE5/A/a.bin");
    prefix.MakeFile("cache/Content.IE5/A/PIC.BIN");
    prefix.MakeFile("cache/Content.IE5/A/notes.txt");
    prefix.MakeFile("cache/Content.IE5/A/a.bin.txt");
    prefix.MakeFolder("cache/Content.IE5/A/folder.bin");
    prefix.MakeFolder("cache/Content.IE5/B");  // no files: the numbering goes on unbroken
    prefix.MakeFile("cache/Content.IE5/C/a.bin");
    // Decoys: the cache root, the walked folder itself, one level deeper,
    // and the cache root's second sub-folder.
    prefix.MakeFile("cache/root.bin");
    prefix.MakeFile("cache/Content.IE5/beside.bin");
    prefix.MakeFile("cache/Content.IE5/A/deeper/deep.bin");
    prefix.MakeFile("cache/Later/other.bin");

    Crawl();

    const std::string a = ie5 + "/A", c = ie5 + "/C";
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a.bin", a, a + "/a.bin"},
                                        {"b.bin", a, a + "/b.bin"},
                                        {"PIC.BIN", a, a + "/PIC.BIN"},
                                        {"a.bin", c, c + "/a.bin"}}));
    // CacheFolder keeps the raw 255-byte registry buffer with the sub-folder appended. "C:\cache"
    // is 8 bytes, plus a NUL makes 9, plus 246 blanks makes 255, and "\Content.IE5" follows.
    std::string value = "C:\\cache";
    value += '\0';
    value.resize(255, ' ');
    EXPECT_EQ(MAinModule::CacheFolder, value + "\\Content.IE5");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CrawlTest, TheTableStopsAt500AndTheRestIsCounted)
{
    struct Case {
        std::vector<int> filesPerFolder;
        std::string information;  // "" for no box
    };
    // 500 exactly fills the table without a box. 501 is spread over two folders, and 32802 goes
    // past the 32767 a signed 16-bit counter holds, so the total must not wrap.
    const Case cases[] = {
        {{500}, ""},
        {{300, 201}, "Found 501 images; only the first 500 are listed."},
        // Past what a 16-bit counter holds, in one folder.
        {{2, 32800}, "Found 32802 images; only the first 500 are listed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.information);
        // A fresh prefix per case keeps the files of one case from adding to the next.
        testsupport::WinePrefixFixture fresh;
        const std::string ie5 = fresh.MakeCache("cache");
        std::string lastFolder;
        for (std::size_t i = 0; i < c.filesPerFolder.size(); ++i) {
            lastFolder = 'f' + std::to_string(i);  // not "f" + ...: a false -Wrestrict from GCC 12 at -O3
            // Files are named img0000.bin upwards in each folder, as the snprintf and the removals
            // below assume.
            fresh.MakeFiles("cache/Content.IE5/" + lastFolder, c.filesPerFolder[i]);
        }

        Crawl();

        // The table is full in every case, even the one that shows no box.
        EXPECT_EQ(ImageCount, 500);
        // Slot 500 holds the 500th file, never a later one.
        int before = 0;
        // before counts the files in every folder but the last. {300, 201} gives before 300, so
        // slot 500 holds img0199.bin of f1; {2, 32800} gives img0497.bin; {500} gives img0499.bin.
        for (std::size_t i = 0; i + 1 < c.filesPerFolder.size(); ++i)
            before += c.filesPerFolder[i];
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.bin", 500 - before - 1);
        EXPECT_EQ(RowOf(500), (Row{name, ie5 + "/" + lastFolder, ie5 + "/" + lastFolder + "/" + name}));
        if (c.information.empty()) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            // Style 64 under the title "Information", and by then the pointer is already back to
            // default.
            EXPECT_EQ(boxes.shown,
                      (std::vector<PointerNotingBox::Entry>{{c.information, 64, "Information", platform::vbDefault}}));
        }
    }
}

// A later, smaller crawl lowers ImageCount but leaves higher slots as they were, so only the count
// tells which records are current.
TEST_F(CrawlTest, SlotsAboveTheNewCountKeepTheirRecords)
{
    const std::string ie5 = prefix.MakeCache("cache");
    prefix.MakeFiles("cache/Content.IE5/x", 10);
    Crawl();
    ASSERT_EQ(ImageCount, 10);
    const std::vector<Row> first = Rows();

    // img0003 to img0009 go, which leaves 3 files.
    for (int i = 3; i < 10; ++i)
        std::filesystem::remove(ie5 + "/x/img000" + std::to_string(i) + ".bin");
    Crawl();
    EXPECT_EQ(ImageCount, 3);
    // Slots 4 to 10 still hold the first crawl's records, now past the count.
    for (std::int32_t slot = 1; slot <= 10; ++slot)
        EXPECT_EQ(RowOf(slot), first[static_cast<std::size_t>(slot - 1)]) << "slot " << slot;

    // No matching file at all: nothing recorded, nothing cleared, nothing said.
    for (int i = 0; i < 3; ++i)
        std::filesystem::remove(ie5 + "/x/img000" + std::to_string(i) + ".bin");
    // A non-matching file keeps the sub-folder present while no *.bin and no PNG remains.
    prefix.MakeFile("cache/Content.IE5/x/readme.txt");
    Crawl();
    EXPECT_EQ(ImageCount, 0);
    EXPECT_EQ(RowOf(10), first[9]);
    EXPECT_TRUE(boxes.shown.empty());
}

// Six locked folders yield one warning that names the first five and counts the rest, while the
// readable folder's file is still recorded.
TEST_F(CrawlTest, SubFoldersThatCannotBeReadAreNamedInOneWarning)
{
    // Root ignores permission bits, so the locked folders would be read and the warning would
    // never show.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const std::string ie5 = prefix.MakeCache("cache");
    prefix.MakeFile("cache/Content.IE5/A/a.bin");
    namespace fs = std::filesystem;
    std::vector<std::string> locked;
    for (const char* name : {"B", "C", "D", "E", "F", "G"}) {
        prefix.MakeFile(std::string("cache/Content.IE5/") + name + "/x.bin");
        locked.push_back(ie5 + "/" + name);
        fs::permissions(locked.back(), fs::perms::none);
    }

    Crawl();
    // Permissions come back straight after the crawl, before any check, so the temporary tree can
    // be removed afterwards.
    for (const std::string& folder : locked)
        fs::permissions(folder, fs::perms::owner_all);

    const std::string a = ie5 + "/A";
    EXPECT_EQ(Rows(), (std::vector<Row>{{"a.bin", a, a + "/a.bin"}}));
    // Each of the five named paths ends in "\r", then "and 1 more." follows; with six locked
    // folders, one goes uncounted by name.
    std::string named;
    for (std::size_t i = 0; i < 5; ++i)
        named += locked[i] + "\r";
    EXPECT_EQ(boxes.shown, (std::vector<PointerNotingBox::Entry>{
                               {"6 folders of the cache could not be read; the images in them are not listed:\r" +
                                    named + "and 1 more.\r",
                                48, "Warning", platform::vbDefault}}));
}

// Wine stores cached files without an extension: with no *.bin file at all,
// the crawl takes every regular file that starts with the PNG signature.
TEST_F(CrawlTest, WithoutAnyBinFileTheFilesAreFoundByContent)
{
    // A file counts as found by content only when it starts with the PNG signature.
    const std::string png = std::string(PngSignature) + "rest of a picture";
    const std::string ie5 = prefix.MakeCache("cache");
    prefix.MakeFile("cache/Content.IE5/A/logo[0]", png);
    prefix.MakeFile("cache/Content.IE5/A/index[0]", "<html></html>");
    prefix.MakeFile("cache/Content.IE5/A/rose[0]", "\xff\xd8\xff\xe0 a JPEG");
    // Only the first 7 bytes, which is not the whole signature.
    prefix.MakeFile("cache/Content.IE5/A/short[0]", png.substr(0, 7));
    prefix.MakeFile("cache/Content.IE5/B/Smile[0]", png);
    prefix.MakeFile("cache/Content.IE5/B/gif[0]", "GIF89a");
    prefix.MakeFile("cache/Content.IE5/beside[0]", png);  // not in a sub-folder
    // Neither a link to a picture nor a FIFO is read (the FIFO would block).
    std::filesystem::create_symlink(ie5 + "/A/logo[0]", ie5 + "/B/link[0]");
    // A FIFO would block a read, so finding nothing here also shows it was never opened.
    ASSERT_EQ(::mkfifo((ie5 + "/B/pipe[0]").c_str(), 0600), 0);

    const std::string a = ie5 + "/A", b = ie5 + "/B";
    // Only the two real PNGs inside sub-folders, A's before B's. The HTML, JPEG, short, GIF, link,
    // pipe and beside files are all left out.
    const std::vector<Row> byContent{{"logo[0]", a, a + "/logo[0]"}, {"Smile[0]", b, b + "/Smile[0]"}};
    Crawl();
    EXPECT_EQ(Rows(), byContent);
    // Found records which search took the file.
    EXPECT_EQ(ImageRecords[1].Found, FoundBy::Content);
    EXPECT_EQ(File1.Pattern(), "*.bin");
    EXPECT_TRUE(boxes.shown.empty());

    // One *.bin file, PNG or not, keeps the search by name.
    prefix.MakeFile("cache/Content.IE5/B/old.bin", "not a picture");
    Crawl();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"old.bin", b, b + "/old.bin"}}));
    EXPECT_EQ(ImageRecords[1].Found, FoundBy::Name);

    // Unless the search is by content only.
    boxes.shown.clear();
    // ByContent ignores old.bin, which fails the PNG check, and lists the same two files as
    // before.
    MAinModule::FindCachedImages(Dir1, File1, MAinModule::SearchMode::ByContent);
    EXPECT_EQ(Rows(), byContent);
}

// WINEPREFIX points at a missing folder, HOME at an empty one, and both XDG variables are unset,
// so the browser search can only look under HOME. Two boxes follow: an Error, then an Information
// that joins the no-prefix text with the places searched for browser caches.
TEST_F(CrawlTest, WithoutAWinePrefixTheUserIsToldWhereItLooked)
{
    testsupport::ScopedEnv noPrefix("WINEPREFIX", prefix.Prefix() + "/nowhere");
    // A home without browser caches: the box also says where it looked for them.
    const std::string home = prefix.Prefix() + "/home";
    std::filesystem::create_directories(home);
    testsupport::ScopedEnv homeSet("HOME", home);
    testsupport::ScopedEnv noCacheHome("XDG_CACHE_HOME", std::nullopt);
    testsupport::ScopedEnv noConfigHome("XDG_CONFIG_HOME", std::nullopt);
    const std::string noPrefixText = "No Wine prefix was found: there is no " + prefix.Prefix() +
                                     "/nowhere/user.reg.\rGlintrove reads the web cache of Windows programs run "
                                     "with Wine. Set WINEPREFIX to use another prefix.";
    Crawl();
    EXPECT_EQ(ImageCount, 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].title, "Error");
    EXPECT_EQ(boxes.shown[1],
              (PointerNotingBox::Entry{noPrefixText + "\rNo Firefox or Chromium cache was found either; Glintrove "
                                                      "looked in " + home + "/.cache, " + home + "/.config, " + home +
                                           "/.mozilla/firefox, " + home + "/snap, " + home + "/.var/app.",
                                       64, "Information", platform::vbDefault}));

    // With a browser cache in the home, only the Wine prefix is missing.
    std::filesystem::create_directories(home + "/.cache/mozilla/firefox/ab12cd34.default/cache2/entries");
    Crawl();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].prompt, noPrefixText);
}

// The cache that Wine 8 wrote, where it is available beside the project.
TEST_F(CrawlTest, TheWineSampleCacheGivesExactlyItsPngFiles)
{
    const std::filesystem::path sample = std::filesystem::path(GLINTROVE_SOURCE_DIR) / "../shared/wine-cache-sample";
    if (!std::filesystem::is_directory(sample / "Content.IE5"))
        GTEST_SKIP() << "no sample cache at " << sample;
    prefix.MakeFolder("users/root/AppData/Local/Microsoft/Windows");
    std::filesystem::create_directory_symlink(std::filesystem::canonical(sample),
                                              prefix.OnDriveC("users/root/AppData/Local/Microsoft/Windows/INetCache"));
    prefix.SetCacheValue("C:\\users\\root\\AppData\\Local\\Microsoft\\Windows\\INetCache");

    Crawl();

    // Each row becomes "parent folder/file name", which is enough to tell the files apart inside
    // the sample.
    std::vector<std::string> found;
    for (const Row& row : Rows())
        found.push_back(std::filesystem::path(std::get<2>(row)).parent_path().filename().string() + "/" +
                        std::get<0>(row));
    EXPECT_EQ(found, (std::vector<std::string>{"0PIYMHRP/logo[0]", "4XWBP0NA/grey[0]", "4XWBP0NA/logo[0]",
                                               "S9Q8FE0I/banner[0]", "S9Q8FE0I/rose[0]", "S9Q8FE0I/wink[0]",
                                               "WH4LJXW3/smile[0]", "WH4LJXW3/smile_noext[0]"}));
    EXPECT_TRUE(boxes.shown.empty());
}

// Each failure must show one Error box, set ImageCount to 0 and return its own outcome. With no
// cache folder and with no sub-folder the prompt ends in the native path of C:\cache. With no
// registry key the prompt is the registry reader's own (style 48, shown under the hourglass).
TEST_F(CrawlTest, AFolderThatCannotBeWalkedEndsTheCrawlWithOneMessage)
{
    const std::string shellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    struct Case {
        const char* what;
        std::string userReg;  // "" for a Cache value naming C:\cache
        std::vector<std::string> files;
        std::string prompt;  // followed by the native path of C:\cache, if named
        bool namesCacheRoot;
        int style;
        int pointer;  // while the box shows
        MAinModule::SearchOutcome outcome;
    };
    const Case cases[] = {
        {"no cache folder", "", {}, "Could not read the folder: ", true, 16, platform::vbDefault,
         MAinModule::SearchOutcome::FolderUnreadable},
        {"no sub-folder", "", {"cache/only.bin"}, "The folder has no sub-folders: ", true, 16, platform::vbDefault,
         MAinModule::SearchOutcome::NoSubFolder},
        // The registry's own box is enough; it shows while the hourglass does.
        {"no registry key", "WINE REGISTRY Version 2\n", {"cache/Content.IE5/x/a.bin"},
         "Could not open the key: \\" + shellFolders, false, 48, platform::vbHourglass,
         MAinModule::SearchOutcome::RegistryFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WinePrefixFixture fresh;
        // An earlier search found something, so a count of 0 is news.
        ImageCount = 7;
        if (c.userReg.empty())
            fresh.SetCacheValue("C:\\cache");
        else
            fresh.WriteUserReg(c.userReg);
        for (const std::string& file : c.files)
            fresh.MakeFile(file);

        const std::string before = Dir1.Path();
        boxes.shown.clear();
        const MAinModule::SearchOutcome outcome = MAinModule::FindCachedImages(Dir1, File1);

        EXPECT_EQ(ImageCount, 0);
        EXPECT_EQ(outcome, c.outcome);
        const std::string prompt = c.prompt + (c.namesCacheRoot ? fresh.OnDriveC("cache") : "");
        EXPECT_EQ(boxes.shown, (std::vector<PointerNotingBox::Entry>{{prompt, c.style, "Error", c.pointer}}));
        // With no registry value, CacheFolder is "\Content.IE5" alone, and Dir1 must not have been
        // moved there.
        if (!c.namesCacheRoot) {
            EXPECT_EQ(MAinModule::CacheFolder, "\\Content.IE5");
            // "\Content.IE5" alone names a folder at the root: never looked at.
            EXPECT_EQ(Dir1.Path(), before);
        }
    }
}

// Both ends of the 1..500 range, their neighbours and the int32 extremes.
TEST(IsValidSlot, AcceptsOneTo500)
{
    const std::pair<std::int32_t, bool> cases[] = {
        {std::numeric_limits<std::int32_t>::min(), false}, {-1, false}, {0, false}, {1, true},
        {500, true}, {501, false}, {std::numeric_limits<std::int32_t>::max(), false},
    };
    for (const auto& [slot, valid] : cases)
        EXPECT_EQ(MAinModule::IsValidSlot(slot), valid) << slot;
}

} // namespace
