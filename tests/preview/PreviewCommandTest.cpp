#include "Support.h"

#include "PngFixture.h"
#include "ProgramRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using previewtest::Bytes;
using testsupport::ProgramOutcome;
using testsupport::TempDir;
namespace fs = std::filesystem;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProgramOutcome RunCli(const std::vector<std::string>& args)
{
    return testsupport::RunProgram(GLINTROVE_CLI, args);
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

    const ProgramOutcome run = RunCli({"preview", dir.File("in.png"), dir.File("out.bmp")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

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
        const ProgramOutcome run = RunCli({"preview", input, dir.File("out.bmp")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Error: There is error loading the Preview file\n");
        EXPECT_FALSE(fs::exists(dir.File("out.bmp")));
    }
    // An older file of that name is left as it was.
    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("old.bmp"), Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(RunCli({"preview", dir.File("in.bin"), dir.File("old.bmp")}).exitCode, 1);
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
        const ProgramOutcome run = RunCli(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("Usage: glintrove-cli preview <file> <out.bmp>"), std::string::npos);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.png"});
}

TEST(PreviewCommand, AnUnwritableOutputIsReported)
{
    TempDir dir;
    pngfixture::Fixture fixture;
    ASSERT_TRUE(pngfixture::Write(dir.File("in.png"), fixture));
    for (const std::string& out : {dir.File("no-such-folder/out.bmp"), dir.Path()}) {
        SCOPED_TRACE(out);
        const ProgramOutcome run = RunCli({"preview", dir.File("in.png"), out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind("Error: Cannot write " + out + ": ", 0), 0u) << run.err;
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"in.png"});
}

// The output must be a regular file or absent: a device or FIFO given as the
// output is refused with an error naming it, and the node stays as it was
// (run as root, replacing /dev/null would break the whole system).
TEST(PreviewCommand, AnOutputThatIsNoRegularFileIsRefusedAndLeftAsItIs)
{
    TempDir dir;
    pngfixture::Fixture fixture;
    ASSERT_TRUE(pngfixture::Write(dir.File("in.png"), fixture));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string node;
        const char* kind;
        mode_t type;
    };
    std::vector<Case> cases = {{dir.File("fifo"), "a FIFO", S_IFIFO}};
    // A device node of our own, like /dev/null; only root may make one.
    if (::geteuid() == 0 && ::mknod(dir.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({dir.File("null"), "a device", S_IFCHR});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const ProgramOutcome run = RunCli({"preview", dir.File("in.png"), c.node});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "Error: Cannot write " + c.node + ": " + c.node + " is " + c.kind +
                               ", not a regular file; it was left as it is\n");
        struct stat st {};
        ASSERT_EQ(::lstat(c.node.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    }
    std::vector<std::string> expected = {"fifo", "in.png"};
    if (cases.size() > 1)
        expected.push_back("null");
    EXPECT_EQ(FolderEntries(dir.Path()), expected) << "no temporary file is left";
}

// A write that fails part way (here the file-size limit, as a full disk
// would) is an error: the old file stays as it was and nothing else is left.
TEST(PreviewCommand, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    TempDir dir;
    pngfixture::Fixture fixture;
    fixture.width = 64;
    fixture.height = 64; // a BMP of 12 KiB
    ASSERT_TRUE(pngfixture::Write(dir.File("in.png"), fixture));
    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("old.bmp"), Bytes{'o', 'l', 'd'}));
    // The shell ignores SIGXFSZ, which stays ignored across exec, so the
    // write past the limit fails with EFBIG instead of ending the program.
    const ProgramOutcome run = testsupport::RunProgram(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 4 && exec \"$0\" preview \"$1\" \"$2\"", GLINTROVE_CLI,
                    dir.File("in.png"), dir.File("old.bmp")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Error: Cannot write " + dir.File("old.bmp") + ": File too large\n");
    EXPECT_EQ(ReadText(dir.File("old.bmp")), "old");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"in.png", "old.bmp"}));
}

// Hostile files cost little memory: a header that claims 10^10 pixels, and
// a text chunk that would inflate to 256 MiB. (Their cost in time is the
// in-process tests' and the benches' to bound.)
TEST(PreviewCommand, HostileFilesAreDealtWithInLittleMemory)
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
    const ProgramOutcome refused = RunCli({"preview", dir.File("huge.png"), dir.File("huge.bmp")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_LT(refused.peakKiB, 100 * 1024);
    const ProgramOutcome shown = RunCli({"preview", dir.File("bomb.png"), dir.File("bomb.bmp")});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_LT(shown.peakKiB, 100 * 1024);
    EXPECT_FALSE(fs::exists(dir.File("huge.bmp")));
    EXPECT_TRUE(fs::exists(dir.File("bomb.bmp")));
}

} // namespace
