#include "Support.h"

#include "PngFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using previewtest::Bytes;
using previewtest::TempDir;
namespace fs = std::filesystem;

struct CliRun {
    int exitCode = -1;
    std::string errorText;
    double seconds = 0;
    long peakKiB = 0;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs glintrove-cli with the arguments, its standard error caught in a
// file; also measures its time and its peak memory.
CliRun RunCli(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> all{GLINTROVE_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string errPath = dir.File("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CliRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return run;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        ADD_FAILURE() << "wait4 failed";
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKiB = usage.ru_maxrss;
    run.errorText = ReadText(errPath);
    fs::remove(errPath);
    return run;
}

std::uint32_t Le32(const std::string& s, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PreviewCommand, WritesTheBoxAsA24BitBottomUpBmp)
{
    TempDir dir;
    pngfixture::Fixture fixture;
    fixture.width = 5; // 15 bytes of pixels, 1 byte of padding a row
    fixture.height = 3;
    fixture.colorType = 3;
    fixture.bitDepth = 4;
    fixture.interlaced = true;
    ASSERT_TRUE(pngfixture::Write(dir.File("in.png"), fixture));

    const CliRun run = RunCli(dir, {"preview", dir.File("in.png"), dir.File("out.bmp")});
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    EXPECT_EQ(run.errorText, "");

    const std::string bmp = ReadText(dir.File("out.bmp"));
    const std::uint32_t stride = 16;
    ASSERT_EQ(bmp.size(), 54 + stride * 3);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 2), bmp.size());
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 5u);
    EXPECT_EQ(Le32(bmp, 22), 3u); // positive height: bottom-up rows
    EXPECT_EQ(Le16(bmp, 26), 1);
    EXPECT_EQ(Le16(bmp, 28), 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), stride * 3);
    for (int y = 0; y < 3; ++y) {
        const std::size_t row = 54 + static_cast<std::size_t>(2 - y) * stride;
        for (int x = 0; x < 5; ++x) {
            std::uint8_t r, g, b;
            pngfixture::Rgb8(fixture, x, y, r, g, b);
            const std::size_t at = row + static_cast<std::size_t>(3 * x);
            EXPECT_EQ(static_cast<unsigned char>(bmp[at]), b) << x << "," << y;
            EXPECT_EQ(static_cast<unsigned char>(bmp[at + 1]), g) << x << "," << y;
            EXPECT_EQ(static_cast<unsigned char>(bmp[at + 2]), r) << x << "," << y;
        }
        EXPECT_EQ(bmp[row + 15], '\0');
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in.png", "out.bmp"}));
}

TEST(PreviewCommand, AFileThatIsNoPictureReportsTheErrorAndWritesNothing)
{
    TempDir dir;
    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("in.bin"), Bytes{'h', 'e', 'l', 'l', 'o'}));
    for (const std::string& input : {dir.File("in.bin"), dir.File("missing.png")}) {
        SCOPED_TRACE(input);
        const CliRun run = RunCli(dir, {"preview", input, dir.File("out.bmp")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errorText, "Error: There is error loading the Preview file\n");
        EXPECT_FALSE(fs::exists(dir.File("out.bmp")));
    }
    // An older file of that name is left as it was.
    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("old.bmp"), Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(RunCli(dir, {"preview", dir.File("in.bin"), dir.File("old.bmp")}).exitCode, 1);
    EXPECT_EQ(ReadText(dir.File("old.bmp")), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in.bin", "old.bmp"}));
}

TEST(PreviewCommand, WrongArgumentsAreAUsageError)
{
    TempDir dir;
    pngfixture::Fixture fixture;
    ASSERT_TRUE(pngfixture::Write(dir.File("in.png"), fixture));
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"preview"}, {"preview", dir.File("in.png")}, {"preview", dir.File("in.png"), dir.File("a.bmp"), "x"}}) {
        const CliRun run = RunCli(dir, args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errorText.find("Usage: glintrove-cli preview <file> <out.bmp>"), std::string::npos);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.png"});
}

TEST(PreviewCommand, AnUnwritableOutputIsReported)
{
    TempDir dir;
    pngfixture::Fixture fixture;
    ASSERT_TRUE(pngfixture::Write(dir.File("in.png"), fixture));
    for (const std::string& out : {dir.File("no-such-folder/out.bmp"), dir.Path().string()}) {
        SCOPED_TRACE(out);
        const CliRun run = RunCli(dir, {"preview", dir.File("in.png"), out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errorText.rfind("Error: Cannot write " + out + ": ", 0), 0u) << run.errorText;
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.png"});
}

// Hostile files cost little: a header that claims 10^10 pixels, and a
// text chunk that would inflate to 256 MiB.
TEST(PreviewCommand, HostileFilesAreDealtWithQuicklyInLittleMemory)
{
    TempDir dir;
    const Bytes huge = previewtest::Concat({previewtest::Signature(), previewtest::Ihdr(100000, 100000, 8, 2),
                                            previewtest::Chunk("IDAT", previewtest::Deflate(Bytes(64, 0))),
                                            previewtest::Chunk("IEND", {})});
    Bytes zTXt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes bomb = previewtest::Deflate({}, std::uint64_t{1} << 28);
    zTXt.insert(zTXt.end(), bomb.begin(), bomb.end());
    const Bytes image = previewtest::RawRgbPng(4, 4);
    Bytes withBomb(image.begin(), image.begin() + 33);
    const Bytes chunk = previewtest::Chunk("zTXt", zTXt);
    withBomb.insert(withBomb.end(), chunk.begin(), chunk.end());
    withBomb.insert(withBomb.end(), image.begin() + 33, image.end());

    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("huge.png"), huge));
    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("bomb.png"), withBomb));
    const CliRun refused = RunCli(dir, {"preview", dir.File("huge.png"), dir.File("huge.bmp")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_LT(refused.seconds, 2.0);
    EXPECT_LT(refused.peakKiB, 100 * 1024);
    const CliRun shown = RunCli(dir, {"preview", dir.File("bomb.png"), dir.File("bomb.bmp")});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_LT(shown.seconds, 2.0);
    EXPECT_LT(shown.peakKiB, 100 * 1024);
    EXPECT_FALSE(fs::exists(dir.File("huge.bmp")));
    EXPECT_TRUE(fs::exists(dir.File("bomb.bmp")));
}

} // namespace
