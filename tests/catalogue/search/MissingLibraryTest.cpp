// A machine without the libraries loaded when first needed (SQLite, Brotli,
// zstd, libpng, the decoders of the other kinds of picture): glintrove-cli is run with stand-ins that lack every function
// asked of them first on its library path. What needs a library says which
// package to install, and everything else works as before.

#include "ContentEncoder.h"
#include "FirefoxCacheFixture.h"
#include "PngFixture.h"
#include "ProgramRun.h"
#include "SharedLibrary.h"
#include "SqliteCacheFixture.h"
#include "TempDir.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <zlib.h>

namespace {

using testsupport::ProgramOutcome;

// Open fails when the library file cannot be loaded and writes the file name and the package to
// install into why. Bind fills a function pointer of the caller's type from a named symbol, or
// fails with a message.
TEST(SharedLibrary, SaysWhatToInstallWhenALibraryOrAFunctionIsMissing)
{
    std::string why;
    EXPECT_FALSE(SharedLibrary::Open("libglintrove-absent.so.7", "glintrove-absent", &why));
    EXPECT_NE(why.find("libglintrove-absent.so.7"), std::string::npos) << why;
    EXPECT_NE(why.find("install the Debian package glintrove-absent"), std::string::npos) << why;

    const auto zlib = SharedLibrary::Open("libz.so.1", "zlib1g", &why);
    ASSERT_TRUE(zlib) << why;
    // decltype(&crc32) gives the exact pointer type of zlib's declaration, so the bound symbol is
    // called with its real signature.
    decltype(&crc32) crc = nullptr;
    ASSERT_TRUE(zlib->Bind(crc, "crc32", &why)) << why;
    // Calling through the pointer and checking a fixed checksum shows that Bind bound the
    // library's real function.
    EXPECT_EQ(crc(0, reinterpret_cast<const Bytef*>("a"), 1), 0xE8B7BE43u);
    EXPECT_FALSE(zlib->Bind(crc, "glintrove_no_such_function", &why));
    EXPECT_EQ(why, "libz.so.1 lacks glintrove_no_such_function: install the Debian package zlib1g of this release");
}

class MissingLibraryTest : public ::testing::Test {
protected:
    // Each run gets WINEPREFIX set to this fixture's prefix, so a plain list searches it. With
    // librariesMissing, LD_LIBRARY_PATH makes the loader take libraries from the
    // GLINTROVE_SYMBOL_LESS_LIBRARIES folder before the system's.
    ProgramOutcome RunCli(const std::vector<std::string>& args, bool librariesMissing)
    {
        std::map<std::string, std::string> environment{{"WINEPREFIX", prefix.Prefix()}};
        if (librariesMissing)
            environment["LD_LIBRARY_PATH"] = GLINTROVE_SYMBOL_LESS_LIBRARIES;
        return testsupport::RunProgram(GLINTROVE_CLI, args, environment);
    }

    testsupport::WinePrefixFixture prefix;
    testsupport::TempDir home;
    std::vector<unsigned char> picture = pngfixture::Encode({.width = 3, .height = 2, .colorType = 2, .seed = 4});
};

TEST_F(MissingLibraryTest, AnSqliteCacheSaysWhatToInstallAndTheWineCacheIsStillListed)
{
    const std::string folder = home.Path() + "/sql";
    std::vector<sqlitecachefixture::Shard> shards(1);
    shards[0].resources.push_back(
        sqlitecachefixture::MakeResource("1/0/_dk_http://a.test http://a.test http://a.test/p.png", {}, picture));
    ASSERT_TRUE(sqlitecachefixture::WriteCacheFolder(folder, shards));
    prefix.MakeCache("cache");
    prefix.MakeFile("cache/Content.IE5/AB12CD34/logo.bin", std::string(picture.begin(), picture.end()));

    // With the libraries missing, --cache on this folder exits with 1, prints nothing on standard
    // output, and writes an error that names the folder, the unbound sqlite3_ function and the
    // package.
    ProgramOutcome run = RunCli({"list", "--cache", folder}, true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Could not read the folder: " + folder), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("libsqlite3.so.0 lacks sqlite3_"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("install the Debian package libsqlite3-0"), std::string::npos) << run.err;

    // Without --cache the Wine prefix is searched, which needs no SQLite, so logo.bin is listed
    // and standard error stays empty.
    run = RunCli({"list"}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("logo.bin"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");

    // With the system's libraries, the same folder lists its one resource as a single
    // tab-separated line.
    run = RunCli({"list", "--cache", folder}, false);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1\tsqldb0:1\t" + folder + "\t" + folder + "/sqldb0:1\n");
}

TEST_F(MissingLibraryTest, BodiesThatNeedAMissingDecoderAreCountedAndTheRestListed)
{
    const std::string cache = home.Path() + "/cache2";
    std::vector<firefoxfixture::Entry> entries;
    const std::pair<const char*, contentencoder::Wrapping> encoded[] = {
        {"br", contentencoder::Wrapping::Brotli}, {"zstd", contentencoder::Wrapping::Zstd},
        {"gzip", contentencoder::Wrapping::Gzip}};
    // Three copies of the picture, each wrapped with one Content-Encoding and labelled with that
    // encoding in the response head.
    for (const auto& [name, wrapping] : encoded) {
        firefoxfixture::Entry entry;
        entry.key = firefoxfixture::Key(std::string("http://a.test/") + name + ".png");
        entry.body = contentencoder::Encode(wrapping, picture);
        entry.responseHead = firefoxfixture::ResponseHead("image/png", name);
        entries.push_back(entry);
    }
    ASSERT_TRUE(firefoxfixture::WriteCache(cache, entries));

    // Only the gzip body can be undone here. The brotli and zstd bodies are counted in one notice
    // that names both packages, and the exit code stays 0.
    ProgramOutcome run = RunCli({"list", "--long", "--cache", cache}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("http://a.test/gzip.png"), std::string::npos) << run.out;
    // The only newline is the last character, so exactly one entry line was printed.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    EXPECT_NE(run.err.find("2 entries not looked at: their Content-Encoding cannot be undone here."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("install the Debian package libbrotli1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("install the Debian package libzstd1"), std::string::npos) << run.err;

    // With every library present, all three entries are listed.
    run = RunCli({"list", "--cache", cache}, false);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(MissingLibraryTest, APreviewSaysWhatToInstallAndWritesNothing)
{
    const std::string png = home.Path() + "/p.png";
    const std::string bmp = home.Path() + "/p.bmp";
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()),
                                               static_cast<std::streamsize>(picture.size()));
    // Previewing the PNG needs the PNG decoder, which the missing libraries lack.
    ProgramOutcome run = RunCli({"preview", png, bmp}, true);
    EXPECT_EQ(run.exitCode, 1);
    // rfind at position 0 tests that standard error starts with this line.
    EXPECT_EQ(run.err.rfind("Error: There is error loading the Preview file\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("install the Debian package libpng16-16"), std::string::npos) << run.err;
    // A failed preview must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(bmp));

    run = RunCli({"preview", png, bmp}, false);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(bmp));
}

// Each kind's decoder missing: its preview names the package, a bitmap still
// shows (read by code of ours), and a search for every kind lists them all,
// since telling a kind needs no decoder.
TEST_F(MissingLibraryTest, EachKindsPreviewSaysWhatToInstall)
{
    const auto bytes = [](std::string_view text) { return std::vector<unsigned char>(text.begin(), text.end()); };
    // The bitmap is 58 zero bytes with the header bytes below copied over its start.
    std::vector<unsigned char> bitmap(58, 0);
    const unsigned char header[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                    1, 0, 0, 0, 1, 0, 24, 0};
    std::copy(std::begin(header), std::end(header), bitmap.begin());
    const struct {
        const char* name;
        std::vector<unsigned char> picture;
        const char* package;  // null: shown without any library
    } kinds[] = {
        {"p.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, "libjpeg62-turbo"},
        {"p.gif", bytes("GIF89a\1\0\1\0\0\0\0;"), "libgif7"},
        {"p.webp", bytes(std::string_view("RIFF\x0c\0\0\0WEBPVP8L\0\0\0\0", 20)), "libwebp7"},
        {"p.avif", bytes(std::string_view("\0\0\0\x14" "ftypavif\0\0\0\0mif1\0\0\0\0", 24)), "libavif15"},
        {"p.svg", bytes("<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'/>"), "librsvg2-2"},
        {"p.bmp", bitmap, nullptr},
    };
    const std::string cache = home.Path() + "/cache2";
    std::vector<firefoxfixture::Entry> entries;
    // Each file is previewed with the libraries missing, and is also stored in one cache for the
    // search at the end.
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string file = home.Path() + "/" + kind.name;
        const std::string bmp = file + ".bmp";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(kind.picture.data()),
                                                    static_cast<std::streamsize>(kind.picture.size()));
        const ProgramOutcome run = RunCli({"preview", file, bmp}, true);
        // A kind with a package must exit with 1, name that package and write no output; the
        // bitmap, which has no package, must preview successfully.
        if (kind.package) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find("install the Debian package " + std::string(kind.package)), std::string::npos)
                << run.err;
            EXPECT_FALSE(std::filesystem::exists(bmp));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        firefoxfixture::Entry entry;
        entry.key = firefoxfixture::Key(std::string("http://a.test/") + kind.name);
        entry.body = kind.picture;
        // The content type is application/octet-stream, so the kind the search reports rests on
        // the bytes alone.
        entry.responseHead = firefoxfixture::ResponseHead("application/octet-stream");
        entries.push_back(entry);
    }
    ASSERT_TRUE(firefoxfixture::WriteCache(cache, entries));
    // Searches for every kind with the libraries still missing.
    const ProgramOutcome run = RunCli({"list", "--kinds", "all", "--cache", cache}, true);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // One line per kind: all six are listed.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 6) << run.out;
    EXPECT_EQ(run.err, "");
}

} // namespace
