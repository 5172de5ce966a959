// glintrove-cli export, run as a separate process against fixture prefixes.

#include "FirefoxCacheFixture.h"
#include "PngFixture.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOutcome;

// No environment is passed, so the tool inherits the WINEPREFIX set by the prefix fixture.
ProgramOutcome RunCli(std::vector<std::string> args)
{
    args.insert(args.begin(), "export");
    return testsupport::RunProgram(GLINTROVE_CLI, args);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExportCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two files share the name "one.bin", so the later one must get a " (2)" name. The
        // upper-case ".BIN" is exported as well.
        prefix.MakeFile("cache/Content.IE5/A/one.bin", "one");
        prefix.MakeFile("cache/Content.IE5/A/two.BIN", "two");
        prefix.MakeFile("cache/Content.IE5/B/one.bin", "later one");
    }
    std::string Target() const { return target.Path(); }
    // Counts every top-level entry, folders included.
    std::size_t FilesInTarget() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(target.Path()), fs::directory_iterator()));
    }

    testsupport::WinePrefixFixture prefix;  // sets WINEPREFIX, which the tool inherits
    std::string ie5 = prefix.MakeCache("cache");
    testsupport::TempDir target;
};

TEST_F(ExportCommandTest, CopiesEverySlotWhenNoneIsGiven)
{
    const ProgramOutcome run = RunCli({Target()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Slots are copied in the search's order, and every copy gets a ".png" name.
    EXPECT_EQ(run.out,
              target.Path() + "/one.png\n" + target.Path() + "/two.png\n" + target.Path() + "/one (2).png\n");
    EXPECT_EQ(run.err, "Information: Images copied successfully!\n");
    EXPECT_EQ(ReadFile(target.Path() + "/one.png"), "one");
    EXPECT_EQ(ReadFile(target.Path() + "/one (2).png"), "later one");
    EXPECT_EQ(ReadFile(target.Path() + "/two.png"), "two");
}

TEST_F(ExportCommandTest, CopiesOnlyTheGivenSlots)
{
    const ProgramOutcome run = RunCli({Target(), "1", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(target.Path() + "/one.png"), "one");
    // Slots 1 and 2 give one.png and two.png, and nothing else is written.
    EXPECT_EQ(FilesInTarget(), 2u);
}

TEST_F(ExportCommandTest, ByContentExportsPngFilesAsNamePlusPng)
{
    prefix.MakeFile("cache/Content.IE5/B/logo[0]", "\x89PNG\r\n\x1a\n logo");
    prefix.MakeFile("cache/Content.IE5/B/line\nbreak[0]", "\x89PNG\r\n\x1a\n other");
    // Only the two files starting with the PNG signature are exported. They keep their names with
    // ".png" added, and the newline in a name is printed as the two characters "\n".
    const ProgramOutcome run = RunCli({"--by-content", Target()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, target.Path() + "/line\\nbreak[0].png\n" + target.Path() + "/logo[0].png\n");
    EXPECT_EQ(ReadFile(target.Path() + "/logo[0].png"), "\x89PNG\r\n\x1a\n logo");
    EXPECT_EQ(FilesInTarget(), 2u);
}

TEST_F(ExportCommandTest, BadArgumentsAreUsageErrorsAndCopyNothing)
{
    // No target, slot 0, slot 4 out of three, a word, trailing text, a negative number and an
    // overflowing number. Each must be refused before any copy is made.
    const std::vector<std::string> cases[] = {{},
                                              {Target(), "0"},
                                              {Target(), "4"},
                                              {Target(), "two"},
                                              {Target(), "1x"},
                                              {Target(), "-1"},
                                              {Target(), "99999999999999999999"}};
    for (const std::vector<std::string>& args : cases) {
        std::string line;
        for (const std::string& arg : args)
            line += (line.empty() ? "" : " ") + arg;
        SCOPED_TRACE(line);
        const ProgramOutcome run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("Usage: glintrove-cli export"), std::string::npos) << run.err;
        EXPECT_EQ(FilesInTarget(), 0u);
    }
}

TEST_F(ExportCommandTest, FailuresGiveExitStatusOne)
{
    // A folder that is not there.
    ProgramOutcome run = RunCli({Target() + "/missing"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Error: The folder " + target.Path() + "/missing does not exist.\n");

    // A folder in the way of one copy: the other copies are still made.
    fs::create_directory(target.Path() + "/two.png");
    run = RunCli({Target()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("Error: 1 of 3 images could not be copied to " + target.Path() + ":\ntwo.BIN: ", 0), 0u)
        << run.err;
    EXPECT_EQ(ReadFile(target.Path() + "/one (2).png"), "later one");
}

// A name this export wrote is a clash whoever wrote it, and so is one that
// differs from it only in case: no picture replaces another.
TEST_F(ExportCommandTest, NoPictureReplacesOneThisExportWrote)
{
    // After the earlier files are removed: pic.bin in A and B, "pic (2).bin" in C, and a logo
    // under three spellings. LOGO.BIN repeats Logo.bin's bytes and adds no file, so only five
    // files result.
    prefix.MakeFile("cache/Content.IE5/A/pic.bin", "one");
    prefix.MakeFile("cache/Content.IE5/B/pic.bin", "two");
    prefix.MakeFile("cache/Content.IE5/C/pic (2).bin", "three");
    prefix.MakeFile("cache/Content.IE5/C/Logo.bin", "logo");
    prefix.MakeFile("cache/Content.IE5/D/logo.bin", "another logo");
    prefix.MakeFile("cache/Content.IE5/D/LOGO.BIN", "logo");  // the same picture again
    for (const char* older : {"/A/one.bin", "/A/two.BIN", "/B/one.bin"})
        fs::remove(ie5 + older);

    ProgramOutcome run = RunCli({Target()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string t = Target();
    // C's "pic (2)" clashes with the name this export gave B's pic, so it becomes "pic (2) (2)".
    // "logo" differs from "Logo" only in case, so it becomes "logo (2)".
    EXPECT_EQ(run.out, t + "/pic.png\n" + t + "/pic (2).png\n" + t + "/Logo.png\n" + t + "/pic (2) (2).png\n" +
                           t + "/logo (2).png\n");
    EXPECT_EQ(ReadFile(t + "/pic.png"), "one");
    EXPECT_EQ(ReadFile(t + "/pic (2).png"), "two");
    EXPECT_EQ(ReadFile(t + "/pic (2) (2).png"), "three");
    EXPECT_EQ(ReadFile(t + "/Logo.png"), "logo");
    EXPECT_EQ(ReadFile(t + "/logo (2).png"), "another logo");
    EXPECT_EQ(FilesInTarget(), 5u);

    // The same with names made from a browser's addresses, newest first.
    for (const auto& entry : fs::directory_iterator(Target()))
        fs::remove(entry.path());
    const testsupport::TempDir browser;
    const std::string cache2 = browser.Path() + "/cache2";
    std::vector<firefoxfixture::Entry> entries;
    for (const char* address : {"http://a.test/pic.png", "http://b.test/pic.png", "http://c.test/pic%20(2).png"}) {
        firefoxfixture::Entry entry;
        entry.key = firefoxfixture::Key(address);
        // A different seed per entry keeps every body different, so no entry counts as the same
        // picture as another.
        entry.body = pngfixture::Encode({.width = 2, .height = 2, .seed = static_cast<std::uint32_t>(entries.size())});
        // Each later entry is fetched one unit earlier, so the newest-first order is the written
        // order.
        entry.lastFetched -= static_cast<std::uint32_t>(entries.size());
        entries.push_back(entry);
    }
    ASSERT_TRUE(firefoxfixture::WriteCache(cache2, entries));
    run = RunCli({"--cache", cache2, Target()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The third address decodes "%20" to a space, giving "pic (2)", which clashes with the second
    // entry's name.
    EXPECT_EQ(run.out, t + "/pic.png\n" + t + "/pic (2).png\n" + t + "/pic (2) (2).png\n");
    EXPECT_EQ(FilesInTarget(), 3u);
    EXPECT_EQ(ReadFile(t + "/pic (2) (2).png"), std::string(entries[2].body.begin(), entries[2].body.end()));
}

// A search that failed leaves nothing to copy: no copy, no word of success.
TEST_F(ExportCommandTest, AFailedSearchCopiesNothingAndClaimsNothing)
{
    // A registry file with only its header line makes the search fail while opening a key. The
    // failure must stop the export before any copy is made or success is reported.
    prefix.WriteUserReg("WINE REGISTRY Version 2\n");
    const ProgramOutcome run = RunCli({Target()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("Error: Could not open the key: \\Software\\", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("copied"), std::string::npos) << run.err;
    EXPECT_EQ(FilesInTarget(), 0u);
}

} // namespace
