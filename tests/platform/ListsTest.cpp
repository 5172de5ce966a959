/*
 * Exercises FolderList and FileList against a scratch folder holding sub-folders, regular files
 * and three kinds of symbolic link. Each list is pointed at a folder with SetPath and read back
 * through ListCount and List, which the Entries helpers collect in index order. The tests fix the
 * sort order, the cut at a path's first NUL, pattern matching on file names, the empty state an
 * unreadable path leaves, and how a drive-letter path maps through WINEPREFIX to a native folder.
 */
#include "FileList.h"
#include "FolderList.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace std::string_literals;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace fs = std::filesystem;

namespace {

// Gathers List(i) for each index from 0 up to ListCount(), so the vector keeps the list's own
// sorted order; a FolderList gives full paths.
std::vector<std::string> Entries(const FolderList& list)
{
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < list.ListCount(); ++i)
        entries.push_back(list.List(i));
    return entries;
}

// The same walk for a FileList, whose entries are bare names without the folder, as the
// expectations below show.
std::vector<std::string> Entries(const FileList& list)
{
    std::vector<std::string> entries;
    for (std::int32_t j = 0; j < list.ListCount(); ++j)
        entries.push_back(list.List(j));
    return entries;
}

// A folder with sub-folders, files and links of every kind the lists meet.
class ListsTest : public ::testing::Test {
protected:
    ListsTest()
    {
        // Both A and a exist, so the scratch folder must be case-sensitive; g.bin is a folder
        // whose name still matches *.bin.
        for (const char* folder : {"b", "A", "a", "C", "_x", "g.bin"})
            fs::create_directory(dir_.path() / folder);
        for (const char* file : {"b.bin", "A.BIN", "c.Bin", "a.bin", "d.bin.txt", "e.png", "bin", "x.bin\\y.bin",
                                 "\xc3\x89t\xc3\xa9.bin"})
            WriteFile(dir_.path() / file, "data");
        // Links to a folder, to a file and to nothing; none of them may appear in either list.
        fs::create_directory_symlink(dir_.path() / "b", dir_.path() / "linked-folder");
        fs::create_symlink(dir_.path() / "b.bin", dir_.path() / "linked.bin");
        fs::create_symlink(dir_.path() / "missing", dir_.path() / "dangling.bin");
    }

    TempDir dir_;
};

} // namespace

TEST_F(ListsTest, FolderListSortsRealSubFolders)
{
    FolderList list;
    list.SetPath(dir_.str());
    EXPECT_TRUE(list.IsReadable());
    EXPECT_EQ(list.Path(), dir_.str());
    // The expected order holds only if names compare folded to lower case: _ (0x5F) comes before a
    // (0x61), so _x leads, and the tie between A and a falls to the exact bytes, 0x41 before 0x61.
    const std::string d = dir_.str() + "/";
    // Case-insensitive order, ties by the exact name; links are not folders.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{d + "_x", d + "A", d + "a", d + "b", d + "C", d + "g.bin"}));
    // Indices outside 0 to ListCount()-1, below the range or at the count, give an empty string.
    EXPECT_EQ(list.List(-1), "");
    EXPECT_EQ(list.List(6), "");
}

TEST_F(ListsTest, PathIsReadUpToTheFirstNul)
{
    // The registry value as the crawl hands it over: path, NUL, blanks, suffix.
    const std::string value = dir_.str() + '\0' + std::string(200, ' ') + "\\Content.IE5";
    FolderList folders;
    folders.SetPath(value);
    EXPECT_EQ(folders.Path(), dir_.str());
    EXPECT_EQ(folders.ListCount(), 6);
    FileList files("*.bin");
    files.SetPath(value);
    EXPECT_EQ(files.Path(), dir_.str());
    EXPECT_TRUE(files.IsReadable());
}

TEST_F(ListsTest, FileListMatchesThePatternRegardlessOfCase)
{
    FileList list("*.bin");
    list.SetPath(dir_.str());
    EXPECT_TRUE(list.IsReadable());
    EXPECT_EQ(list.Path(), dir_.str());
    // Only regular files: no folder named g.bin, no links; a backslash is an
    // ordinary character of a name.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A.BIN", "a.bin", "b.bin", "c.Bin", "x.bin\\y.bin",
                                                       "\xc3\x89t\xc3\xa9.bin"}));

    // Each case applies a new pattern to the same folder. A ; separates alternatives, *.* also
    // takes bin although it has no dot, and a pattern without wildcards matches only that exact
    // name.
    const struct {
        const char* pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"?.BIN", {"A.BIN", "a.bin", "b.bin", "c.Bin"}},
        {"\xc3\xa9?\xc3\x89*", {"\xc3\x89t\xc3\xa9.bin"}},  // ? is one character, not one byte
        {"*.png;bin", {"bin", "e.png"}},
        {"*.*", {"A.BIN", "a.bin", "b.bin", "bin", "c.Bin", "d.bin.txt", "e.png", "x.bin\\y.bin",
                 "\xc3\x89t\xc3\xa9.bin"}},
        {"*b*n*t", {"d.bin.txt"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        list.SetPattern(c.pattern);  // lists the folder again
        EXPECT_EQ(Entries(list), c.names) << c.pattern;
    }
}

TEST_F(ListsTest, UnreadableFoldersListNothing)
{
    FolderList folders;
    FileList files("*.bin");
    folders.SetPath(dir_.str());
    files.SetPath(dir_.str());
    // Both lists first hold a real folder, so each bad path must also clear the earlier entries,
    // while Path still reports the path as given.
    for (const std::string& path : {dir_ / "missing", dir_ / "b.bin", ""s}) {
        folders.SetPath(path);
        files.SetPath(path);
        EXPECT_FALSE(folders.IsReadable()) << path;
        EXPECT_FALSE(files.IsReadable()) << path;
        EXPECT_EQ(folders.ListCount(), 0) << path;
        EXPECT_EQ(files.ListCount(), 0) << path;
        EXPECT_EQ(folders.Path(), path);
        EXPECT_EQ(files.Path(), path);
    }
    // A folder without a drive letter starts at the root, as after a failed lookup.
    folders.SetPath("\\Content.IE5");
    EXPECT_EQ(folders.Path(), "/Content.IE5");
    EXPECT_FALSE(folders.IsReadable());
}

TEST(Lists, WindowsPathsAreMapped)
{
    TempDir prefix;
    testfiles::ScopedEnv env("WINEPREFIX", prefix.str());
    fs::create_directories(prefix.path() / "drive_c/Cache/Content.IE5/AB12CD34");
    fs::create_directories(prefix.path() / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix.path() / "dosdevices/c:");
    WriteFile(prefix.path() / "drive_c/Cache/Content.IE5/AB12CD34/pic[1].bin", "x");

    FolderList folders;
    // Lower-case cache finds Cache on disk, the NUL drops the blanks and suffix, and the mapped
    // path keeps the dosdevices/c: route instead of resolving the link.
    folders.SetPath("C:\\cache"s + '\0' + "   \\Content.IE5");
    const std::string root = prefix.str() + "/dosdevices/c:/Cache";
    EXPECT_EQ(folders.Path(), root);
    ASSERT_EQ(folders.ListCount(), 1);
    EXPECT_EQ(folders.List(0), root + "/Content.IE5");
    folders.SetPath(folders.List(0));
    ASSERT_EQ(folders.ListCount(), 1);
    FileList files("*.bin");
    files.SetPath(folders.List(0));
    EXPECT_EQ(files.Path(), root + "/Content.IE5/AB12CD34");
    // The brackets in pic[1].bin are plain characters to the *.bin pattern.
    EXPECT_EQ(Entries(files), std::vector<std::string>{"pic[1].bin"});
}
