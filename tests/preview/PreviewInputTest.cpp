// What the preview agrees to read: a regular file only, opened without
// waiting, and a link only where the user named the path.

#include "Support.h"

#include "PictureBox.h"
#include "PngFixture.h"
#include "QtPictures.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "modPNG.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using testsupport::ProgramOutcome;
using testsupport::TempDir;
namespace fs = std::filesystem;
using platform::LinkPolicy;

// Ends the test program when the scope lasts too long: a preview that waits
// on a FIFO fails the run instead of hanging it.
class HangGuard {
public:
    HangGuard() { ::alarm(20); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

void MakeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0);
}

class PreviewInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        pngfixture::Fixture picture;
        picture.width = 6;
        picture.height = 3;
        ASSERT_TRUE(pngfixture::Write(dir.File("picture.png"), picture));
        ASSERT_EQ(::mkfifo(dir.File("fifo.bin").c_str(), 0600), 0);  // no writer
        fs::create_directory(dir.File("folder.bin"));
        MakeSocket(dir.File("socket.bin"));
        haveDevice = ::geteuid() == 0 && ::mknod(dir.File("null.bin").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
        fs::create_symlink("picture.png", dir.File("link.bin"));
        fs::create_symlink("fifo.bin", dir.File("link-to-fifo.bin"));
    }

    TempDir dir;
    bool haveDevice = false;
};

TEST_F(PreviewInput, OnlyARegularFileIsShownAndNothingIsWaitedOn)
{
    platform::PictureBox box;
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("picture.png"), box));
    const QImage before = platform::ImageOfBox(box);
    const int files = previewtest::OpenFileCount();

    const struct {
        const char* name;
        LinkPolicy links;
        bool shown;
    } cases[] = {
        {"fifo.bin", LinkPolicy::NoFollow, false},
        {"fifo.bin", LinkPolicy::Follow, false},
        {"folder.bin", LinkPolicy::Follow, false},
        {"socket.bin", LinkPolicy::Follow, false},
        {"null.bin", LinkPolicy::Follow, false},
        // A cache entry swapped for a link after the search is not followed.
        {"link.bin", LinkPolicy::NoFollow, false},
        {"link-to-fifo.bin", LinkPolicy::Follow, false},
        {"link.bin", LinkPolicy::Follow, true},
    };
    HangGuard guard;
    for (const auto& c : cases) {
        if (std::string(c.name) == "null.bin" && !haveDevice)
            continue;
        SCOPED_TRACE(std::string(c.name) + (c.links == LinkPolicy::Follow ? " followed" : " not followed"));
        EXPECT_EQ(modPNG::LoadPngPreview(dir.File(c.name), box, c.links), c.shown);
        EXPECT_EQ(platform::ImageOfBox(box), before);  // the same picture, or untouched
        EXPECT_EQ(previewtest::OpenFileCount(), files);
    }
    // The window's preview passes no policy: it previews what the search found.
    EXPECT_FALSE(modPNG::LoadPngPreview(dir.File("link.bin"), box));
    if (!haveDevice)
        GTEST_SKIP() << "device nodes cannot be made here (not root): that case was left out";
}

TEST_F(PreviewInput, TheCommandRefusesAFifoAtOnceAndFollowsALinkTheUserNamed)
{
    for (const char* input : {"fifo.bin", "folder.bin", "link-to-fifo.bin"}) {
        SCOPED_TRACE(input);
        // The tool is stopped after a minute; a FIFO must not take it that far.
        const ProgramOutcome run =
            testsupport::RunProgram(GLINTROVE_CLI, {"preview", dir.File(input), dir.File("out.bmp")});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err, "Error: There is error loading the Preview file\n");
        EXPECT_FALSE(fs::exists(dir.File("out.bmp")));
    }
    const ProgramOutcome run =
        testsupport::RunProgram(GLINTROVE_CLI, {"preview", dir.File("link.bin"), dir.File("out.bmp")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir.File("out.bmp")));
}

} // namespace
