// glintrove-cli list, run as a separate process against fixture prefixes.

#include "ProgramRun.h"
#include "UrlCacheIndexFixture.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using testsupport::ProgramOutcome;

// Starts the built CLI binary with the given arguments, setting WINEPREFIX so the program looks
// for its cache under the fixture's prefix; stdoutFile is passed on to RunProgram as where
// standard output goes, and the test at the end uses it to point output at /dev/full.
ProgramOutcome RunCli(const std::vector<std::string>& args, const std::string& winePrefix,
                      const std::string& stdoutFile = {})
{
    return testsupport::RunProgram(GLINTROVE_CLI, args, {{"WINEPREFIX", winePrefix}}, stdoutFile);
}

// Two files in two subfolders of the cache give two lines, numbered from slot 1, with four
// tab-separated columns: slot, file name as stored (case kept, so two.BIN stays upper case),
// containing folder and full path.
TEST(ListCommand, PrintsOneTabSeparatedLinePerSlot)
{
    testsupport::WinePrefixFixture prefix;
    const std::string ie5 = prefix.MakeCache("cache");
    prefix.MakeFile("cache/Content.IE5/A/one.bin");
    prefix.MakeFile("cache/Content.IE5/B/two.BIN");

    const ProgramOutcome run = RunCli({"list"}, prefix.Prefix());

    EXPECT_EQ(run.exitCode, 0);
    // MakeCache returns the cache folder path, so both path columns are built from it, e.g.
    // "1\tone.bin\t<ie5>/A\t<ie5>/A/one.bin\n".
    EXPECT_EQ(run.out, "1\tone.bin\t" + ie5 + "/A\t" + ie5 + "/A/one.bin\n" +
                           "2\ttwo.BIN\t" + ie5 + "/B\t" + ie5 + "/B/two.BIN\n");
    EXPECT_EQ(run.err, "");
}

TEST(ListCommand, ExitStatusTellsErrorsFromInformation)
{
    // One row per outcome: exit 0 for results and information, 1 for errors, 2 for usage mistakes;
    // withCache false writes a user.reg holding only its header line, so the registry key the CLI
    // needs is absent.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool withCache;
        int files;
        int exitCode;
        std::string errStart;  // standard error begins with this
        int lines;             // on standard output
    };
    const Case cases[] = {
        {"nothing found", {"list"}, true, 0, 0, "", 0},
        {"more than 500", {"list"}, true, 501, 0, "Information: Found 501 images; only the first 500 are listed.\n",
         500},
        {"no registry key", {"list"}, false, 0, 1, "Error: Could not open the key: \\Software\\", 0},
        {"an extra argument", {"list", "extra"}, true, 1, 2, "glintrove-cli list: unexpected argument 'extra'", 0},
    };
    // Each case gets a fresh prefix, and SCOPED_TRACE names the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WinePrefixFixture prefix;
        if (c.withCache)
            prefix.MakeCache("cache");
        else
            prefix.WriteUserReg("WINE REGISTRY Version 2\n");
        // With files at 0 the folder is left empty; with 501 the output is cut to 500 lines and
        // the notice goes to standard error while the exit status stays 0.
        prefix.MakeFiles("cache/Content.IE5/x", c.files);

        const ProgramOutcome run = RunCli(c.args, prefix.Prefix());

        EXPECT_EQ(run.exitCode, c.exitCode);
        // Only the start of standard error is compared, since the message may go on (the key path,
        // the usage text); an empty errStart instead requires standard error to be wholly empty.
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << run.err;
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "");
        }
        // The number of listed entries is counted as the number of newlines on standard output.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.lines);
    }
}

// Every write to /dev/full fails, so the CLI must notice the failed output and exit 1 rather than
// report success; hosts without the device skip the test.
TEST(ListCommand, AListThatCannotBeWrittenIsAFailure)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    testsupport::WinePrefixFixture prefix;
    prefix.MakeCache("cache");
    prefix.MakeFiles("cache/Content.IE5/x", 3);

    const ProgramOutcome run = RunCli({"list"}, prefix.Prefix(), "/dev/full");

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("could not write the list"), std::string::npos) << run.err;
}

// Control characters, tabs and backslashes in names are escaped so each entry stays on one line
// and its columns stay apart; other bytes, including UTF-8, pass unchanged.
TEST(ListCommand, EveryEntryStaysOneLine)
{
    testsupport::WinePrefixFixture prefix;
    const std::string ie5 = prefix.MakeCache("cache");
    struct Case {
        std::string name;
        std::string printed;
    };
    // In list order (sorted by name); plain and UTF-8 names print as they are.
    const Case cases[] = {
        {"a\tb.bin", "a\\tb.bin"},
        {"back\\slash.bin", "back\\\\slash.bin"},
        {"bell\a\x1b\x7f.bin", "bell\\x07\\x1B\\x7F.bin"},
        {"line\nfeed\r.bin", "line\\nfeed\\r.bin"},
        {"plain name.bin", "plain name.bin"},
        {"\xc3\xa9t\xc3\xa9.bin", "\xc3\xa9t\xc3\xa9.bin"},
    };
    // All names go into one folder so the sort by name fixes their order, which the table follows,
    // and slot numbers come out 1 to 6.
    for (const Case& c : cases)
        prefix.MakeFile("cache/Content.IE5/x/" + c.name);

    const ProgramOutcome run = RunCli({"list"}, prefix.Prefix());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string expected;
    int slot = 0;
    for (const Case& c : cases)
        expected += std::to_string(++slot) + "\t" + c.printed + "\t" + ie5 + "/x\t" + ie5 + "/x/" + c.printed + "\n";
    EXPECT_EQ(run.out, expected);
}

// By default a.bin is listed and logo[0] is not; with --by-content the file contents decide, so
// the text file drops out and the file starting with the signature is listed; giving the flag
// twice is a usage error, exit 2.
TEST(ListCommand, ByContentFindsPngFilesWhateverTheirName)
{
    testsupport::WinePrefixFixture prefix;
    const std::string ie5 = prefix.MakeCache("cache");
    const std::string png = "\x89PNG\r\n\x1a\n and the rest";
    prefix.MakeFile("cache/Content.IE5/x/a.bin", "not a picture");
    prefix.MakeFile("cache/Content.IE5/x/logo[0]", png);

    ProgramOutcome run = RunCli({"list"}, prefix.Prefix());
    EXPECT_EQ(run.out, "1\ta.bin\t" + ie5 + "/x\t" + ie5 + "/x/a.bin\n");
    run = RunCli({"list", "--by-content"}, prefix.Prefix());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\tlogo[0]\t" + ie5 + "/x\t" + ie5 + "/x/logo[0]\n");
    EXPECT_EQ(RunCli({"list", "--by-content", "--by-content"}, prefix.Prefix()).exitCode, 2);
}

TEST(ListCommand, LongAddsWhatTheCacheIndexKnows)
{
    testsupport::WinePrefixFixture prefix;
    const std::string ie5 = prefix.MakeCache("cache");
    prefix.MakeFile("cache/Content.IE5/0PIYMHRP/logo[0]", "\x89PNG\r\n\x1a\n logo");
    prefix.MakeFile("cache/Content.IE5/0PIYMHRP/unknown[0]", "\x89PNG\r\n\x1a\n ?");
    urlcachefixture::Index index;
    index.folders = {"0PIYMHRP"};
    urlcachefixture::Entry logo;
    logo.address = "http://example.test/pics/logo.png?a=1";
    logo.fileName = "logo[0]";
    logo.fileSize = 17515;
    logo.headers = urlcachefixture::ResponseHeaders("image/png");
    index.entries = {logo};
    // ASSERT, since without the index file the rest of the test has nothing to check.
    ASSERT_TRUE(urlcachefixture::WriteFile(ie5 + "/index.dat", urlcachefixture::Build(index)));

    const std::string folder = ie5 + "/0PIYMHRP";
    ProgramOutcome run = RunCli({"list", "--long"}, prefix.Prefix());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // --long adds address, content type, size and a detected kind; a file the index does not know
    // still gets its kind, with three empty columns before it.
    EXPECT_EQ(run.out, "1\tlogo[0]\t" + folder + "\t" + folder +
                           "/logo[0]\thttp://example.test/pics/logo.png?a=1\timage/png\t17515\tpng\n"
                           "2\tunknown[0]\t" + folder + "\t" + folder + "/unknown[0]\t\t\t\tpng\n");

    // A damaged index is passed over: the list is as without one.
    std::filesystem::resize_file(ie5 + "/index.dat", 0x4010);
    // Cut to 0x4010 bytes the index is ignored silently: same two lines, no addresses, nothing on
    // standard error.
    run = RunCli({"list", "--long", "--by-content"}, prefix.Prefix());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2);
    EXPECT_EQ(run.out.find("http"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST(ListCommand, HelpExplainsTheOutput)
{
    // Help needs no cache, so a prefix that does not exist still gives exit 0 and the usage text
    // on standard output.
    const ProgramOutcome run = RunCli({"list", "--help"}, "/nonexistent");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Usage: glintrove-cli list"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

} // namespace
