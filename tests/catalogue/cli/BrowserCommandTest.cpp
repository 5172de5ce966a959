// glintrove-cli caches, list --cache, export --cache and preview of an entry
// file, run as separate processes against a fixture home.

#include "BlockfileCacheFixture.h"
#include "ContentEncoder.h"
#include "FirefoxCacheFixture.h"
#include "PngFixture.h"
#include "ProgramRun.h"
#include "SimpleCacheFixture.h"
#include "SqliteCacheFixture.h"
#include "TempDir.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOutcome;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which then
// fails the comparison.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A home with a Firefox profile and a Chromium profile, beside a Wine prefix.
class BrowserCommandTest : public ::testing::Test {
protected:
    // The same picture goes into two caches: plain in the firefoxfixture cache, and gzip-encoded
    // in the simplecachefixture folder. Exports and previews from either one must therefore give
    // back these same bytes.
    void SetUp() override
    {
        picture = pngfixture::Encode({.width = 5, .height = 4, .colorType = 6, .seed = 9});
        firefoxfixture::Entry entry;
        entry.key = firefoxfixture::Key("http://pics.test/a/photo.jpg?size=2");
        entry.body = picture;
        entry.responseHead = firefoxfixture::ResponseHead("image/png");
        ASSERT_TRUE(firefoxfixture::WriteCache(firefox, {entry}));
        fs::create_directories(home.Path() + "/.config/mozilla/firefox");
        // The profile list gives the profile a name and a relative path matching the cache folder
        // above, which is how the caches listing names it "(default-release)".
        std::ofstream(home.Path() + "/.config/mozilla/firefox/profiles.ini")
            << "[Profile0]\nName=default-release\nIsRelative=1\nPath=ab12cd34.default-release\n";

        simplecachefixture::FolderEntry gzipped;
        // The address at the end of the key has no file name, so export names the file after the
        // host, as the export test expects.
        gzipped.entry.key = "1/0/_dk_http://pics.test http://pics.test http://pics.test/";
        gzipped.entry.body = contentencoder::Encode(contentencoder::Wrapping::Gzip, picture);
        gzipped.entry.response.headers = {{"Content-Type", "image/png"}, {"Content-Encoding", "gzip"}};
        ASSERT_TRUE(simplecachefixture::WriteCacheFolder(chromium, {gzipped}));
    }

    // An empty XDG_CACHE_HOME or XDG_CONFIG_HOME means the default under HOME, by the XDG base
    // directory rules, so the search finds only this home's .cache and .config. WINEPREFIX points
    // at the fixture prefix.
    ProgramOutcome RunCli(const std::vector<std::string>& args)
    {
        return testsupport::RunProgram(GLINTROVE_CLI, args,
                                       {{"HOME", home.Path()},
                                        {"XDG_CACHE_HOME", ""},
                                        {"XDG_CONFIG_HOME", ""},
                                        {"WINEPREFIX", prefix.Prefix()}});
    }

    // Members are initialised in declaration order, so prefix and home must come before ie5,
    // firefox and chromium, whose initialisers use them.
    testsupport::WinePrefixFixture prefix;
    std::string ie5 = prefix.MakeCache("cache");
    testsupport::TempDir home;
    std::string firefox = home.Path() + "/.cache/mozilla/firefox/ab12cd34.default-release/cache2";
    std::string chromium = home.Path() + "/.cache/google-chrome/Profile 1/Cache/Cache_Data";
    std::vector<unsigned char> picture;
};

TEST_F(BrowserCommandTest, CachesListsEveryCacheFound)
{
    // Caches in the prefix are listed first, then the profile caches under home.
    const ProgramOutcome run = RunCli({"caches"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "wine\tInternet Explorer (Wine)\t" + ie5 + "\n" +                       //
                           "firefox\tFirefox (default-release)\t" + firefox + "\n" +            //
                           "chromium\tGoogle Chrome (Profile 1)\t" + chromium + "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(BrowserCommandTest, ListAndExportTakeABrowserCache)
{
    const std::string entries = firefox + "/entries";
    // The entry file's name comes from the fixture, worked out from the same key that was written.
    const std::string file =
        firefoxfixture::EntryFileName(firefoxfixture::Key("http://pics.test/a/photo.jpg?size=2"));
    // With --long, the slot, entry name, folder and path are followed by the address, content
    // type, size in bytes and kind.
    ProgramOutcome run =
        RunCli({"list", "--long", "--cache", home.Path() + "/.cache/mozilla/firefox/ab12cd34.default-release"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\t" + file + "\t" + entries + "\t" + entries + "/" + file +
                           "\thttp://pics.test/a/photo.jpg?size=2\timage/png\t" + std::to_string(picture.size()) +
                           "\tpng\n");

    testsupport::TempDir target;
    // The stored body is gzip-encoded, yet the exported file must equal the picture, so export
    // decodes the content encoding.
    run = RunCli({"export", "--cache", chromium, target.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, target.Path() + "/pics.test.png\n");
    EXPECT_EQ(ReadAll(target.Path() + "/pics.test.png"), std::string(picture.begin(), picture.end()));
}

// What the search could not read is a warning on standard error: the
// pictures it could read are listed and the exit status stays 0.
TEST_F(BrowserCommandTest, ListWarnsOfADamagedShardAndListsTheRest)
{
    const std::string folder = home.Path() + "/sql";
    // Two shards, each holding one copy of the picture under its own address.
    std::vector<sqlitecachefixture::Shard> shards(2);
    for (std::size_t i = 0; i < shards.size(); ++i)
        shards[i].resources.push_back(sqlitecachefixture::MakeResource(
            "1/0/_dk_http://pics.test http://pics.test http://pics.test/" + std::to_string(i) + ".png", {}, picture));
    ASSERT_TRUE(sqlitecachefixture::WriteCacheFolder(folder, shards));
    {
        // Opened for both input and output, so the write replaces the first 16 bytes in place
        // without truncating. This damages the database header of sqldb1 only.
        std::fstream shard(folder + "/sqldb1", std::ios::binary | std::ios::in | std::ios::out);
        shard.write("sixteen bytes...", 16);
    }
    const ProgramOutcome run = RunCli({"list", "--cache", folder});
    // The damaged shard is a warning: the exit status stays 0, and sqldb0's entry is still listed.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "1\tsqldb0:1\t" + folder + "\t" + folder + "/sqldb0:1\n");
    EXPECT_EQ(run.err, "Warning: Part of the cache could not be read; the images in it are not listed:\n"
                       "sqldb1: file is not a database\n");
}

// The home holds caches deeper down but none at its top, so both commands refuse it with status 1
// and print nothing on standard output.
TEST_F(BrowserCommandTest, AFolderWithoutACacheIsRefused)
{
    for (const char* command : {"list", "export"}) {
        std::vector<std::string> args{command, "--cache", home.Path()};
        // export also needs a target folder.
        if (std::string(command) == "export")
            args.push_back(home.Path());
        const ProgramOutcome run = RunCli(args);
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("Error: The folder " + home.Path() + " holds no web cache that Glintrove reads.", 0),
                  0u)
            << run.err;
    }
    // --cache without a folder is a usage error, status 2.
    EXPECT_EQ(RunCli({"list", "--cache"}).exitCode, 2);
}

// Chromium-based programs run under Wine keep their caches inside the
// prefix, in the blockfile format Windows builds write.
TEST_F(BrowserCommandTest, CachesInsideTheWinePrefixAreListedAndSearched)
{
    const std::string appData = prefix.Prefix() + "/drive_c/users/me/AppData";
    const std::string chrome = appData + "/Local/Google/Chrome/User Data/Default/Cache/Cache_Data";
    const std::string slack = appData + "/Roaming/Slack/Cache/Cache_Data";
    blockfilefixture::Cache blockfile;
    blockfilefixture::Entry entry;
    entry.key = "1/0/_dk_http://pics.test http://pics.test http://pics.test/b/logo.png";
    entry.body = picture;
    blockfile.entries = {entry};
    // The folder is created before the blockfile cache is written into it.
    fs::create_directories(chrome);
    ASSERT_TRUE(blockfilefixture::WriteCache(chrome, blockfilefixture::BuildCache(blockfile)));
    simplecachefixture::FolderEntry simple;
    simple.entry.body = picture;
    ASSERT_TRUE(simplecachefixture::WriteCacheFolder(slack, {simple}));
    // Not a web cache, though it looks like one.
    ASSERT_TRUE(simplecachefixture::WriteCacheFolder(appData + "/Roaming/Slack/Code Cache/js", {simple}));

    ProgramOutcome run = RunCli({"caches"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The order is the prefix's cache, the programs inside the prefix, then the caches under home.
    EXPECT_EQ(run.out, "wine\tInternet Explorer (Wine)\t" + ie5 + "\n" +                       //
                           "chromium\tGoogle Chrome in Wine (Default)\t" + chrome + "\n" +     //
                           "chromium\tSlack in Wine\t" + slack + "\n" +                        //
                           "firefox\tFirefox (default-release)\t" + firefox + "\n" +            //
                           "chromium\tGoogle Chrome (Profile 1)\t" + chromium + "\n");

    run = RunCli({"list", "--long", "--cache", chrome});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Blockfile entry names are not fixed in advance, so the name is taken as the eight characters
    // after the first tab, and the rest of the line is checked against it.
    const std::size_t tab = run.out.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string id = run.out.substr(tab + 1, 8);
    EXPECT_EQ(run.out, "1\t" + id + "\t" + chrome + "\t" + chrome + "/" + id +
                           "\thttp://pics.test/b/logo.png\timage/png\t" + std::to_string(picture.size()) + "\tpng\n");

    testsupport::TempDir target;
    run = RunCli({"export", "--cache", chrome, target.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The file is named after the last part of the address.
    EXPECT_EQ(ReadAll(target.Path() + "/logo.png"), std::string(picture.begin(), picture.end()));
}

// An entry file previews as its decoded picture, exactly as the PNG itself.
TEST_F(BrowserCommandTest, PreviewTakesAnEntryFile)
{
    testsupport::TempDir out;
    ASSERT_TRUE(pngfixture::WriteBytes(out.Path() + "/plain.png", picture));
    std::string entryFile;
    // The entry file of the gzip-encoded picture is the one whose name ends in "_0".
    for (const auto& item : fs::directory_iterator(chromium))
        if (item.path().filename().string().ends_with("_0"))
            entryFile = item.path().string();
    ASSERT_FALSE(entryFile.empty());

    ProgramOutcome run = RunCli({"preview", entryFile, out.Path() + "/entry.bmp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = RunCli({"preview", out.Path() + "/plain.png", out.Path() + "/plain.bmp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Both previews must match byte for byte, so the entry's body is decoded before it is drawn.
    EXPECT_EQ(ReadAll(out.Path() + "/entry.bmp"), ReadAll(out.Path() + "/plain.bmp"));

    // The same entry as the search numbers it.
    run = RunCli({"preview", "--cache", chromium, "1", out.Path() + "/slot.bmp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(out.Path() + "/slot.bmp"), ReadAll(out.Path() + "/plain.bmp"));
    // A slot beyond the count is a usage error, status 2, and no output file is created.
    run = RunCli({"preview", "--cache", chromium, "2", out.Path() + "/none.bmp"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "glintrove-cli preview: slot 2 does not exist: the search found 1 image\n");
    EXPECT_FALSE(fs::exists(out.Path() + "/none.bmp"));
}

} // namespace
