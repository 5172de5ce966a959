/*
 * Tests FileCopy, which copies a source file to a destination path and returns false on failure,
 * putting the reason in an optional error string. The first test checks that content and
 * permission bits arrive intact, that a longer, shorter or empty source fully replaces the
 * destination, and that copying a file onto itself keeps it. The second and third tests check that
 * every failure leaves the old destination's content and the folder's entries as they were. Each
 * test works in its own TempDir, and paths are built with the dir / "name" operator.
 */
#include "FileCopy.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;
using testfiles::Names;
using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace fs = std::filesystem;

namespace {

// The fixed seed 7 makes every run produce the same bytes, and each 32-bit draw keeps only its low
// byte through the char cast.
std::string RandomBytes(std::size_t n)
{
    std::mt19937 random(7);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace

TEST(FileCopy, CreatesAndReplaces)
{
    TempDir dir;
    const std::string big = RandomBytes(1'000'003);  // several read chunks
    WriteFile(dir.path() / "src.bin", big);
    ::chmod((dir / "src.bin").c_str(), 0640);

    std::string error;
    // The error pointer is filled only on failure, and streaming it after the assertion shows the
    // reason when the copy fails.
    ASSERT_TRUE(FileCopy(dir / "src.bin", dir / "new.png", LinkPolicy::NoFollow, &error)) << error;
    EXPECT_EQ(ReadFile(dir / "new.png"), big);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.png").c_str(), &st), 0);
    // The source was set to 0640 above, so this checks that the copy takes the source's permission
    // bits rather than a default.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Replacing a longer file leaves none of its old bytes behind.
    WriteFile(dir.path() / "small.bin", "tiny");
    ASSERT_TRUE(FileCopy(dir / "small.bin", dir / "new.png", LinkPolicy::NoFollow, &error)) << error;
    EXPECT_EQ(ReadFile(dir / "new.png"), "tiny");

    WriteFile(dir.path() / "empty.bin", "");
    // No error pointer is passed, so FileCopy must also work without one. An empty source must
    // leave an empty destination.
    ASSERT_TRUE(FileCopy(dir / "empty.bin", dir / "new.png", LinkPolicy::NoFollow));
    EXPECT_EQ(ReadFile(dir / "new.png"), "");

    // A file copied onto itself keeps its content.
    ASSERT_TRUE(FileCopy(dir / "src.bin", dir / "src.bin", LinkPolicy::NoFollow, &error)) << error;
    EXPECT_EQ(ReadFile(dir / "src.bin"), big);
    // Exactly these four entries remain, so none of the copies above left a temporary file in the
    // folder.
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"empty.bin", "new.png", "small.bin", "src.bin"}));
}

TEST(FileCopy, AFailureLeavesTheOldDestinationAndNoTemporaryFile)
{
    TempDir dir;
    WriteFile(dir.path() / "src.bin", "new content");
    WriteFile(dir.path() / "old.png", "old content");
    fs::create_directory(dir.path() / "folder.png");
    testfiles::MakeFifo(dir / "fifo.bin");  // no writer: a blocking open would wait for ever
    testfiles::MakeFifo(dir / "fifo.png");
    // An entry swapped for a link after the search.
    fs::create_symlink("src.bin", dir.path() / "link.bin");
    const struct {
        const char* what;
        std::string source;
        std::string destination;
        std::string reason;
    } cases[] = {
        {"missing source", dir / "missing.bin", dir / "old.png", "No such file or directory"},
        {"source is a folder", dir / "folder.png", dir / "old.png", "Is a directory"},
        {"source is a FIFO", dir / "fifo.bin", dir / "old.png", "Not a regular file"},
        {"source is a device", "/dev/null", dir / "old.png", "Not a regular file"},
        {"source is a link", dir / "link.bin", dir / "old.png", "Is a symbolic link"},
        {"destination is a folder", dir / "src.bin", dir / "folder.png",
         dir / "folder.png is a folder, not a regular file; it was left as it is"},
        {"destination is a FIFO", dir / "src.bin", dir / "fifo.png",
         dir / "fifo.png is a FIFO, not a regular file; it was left as it is"},
        {"destination folder missing", dir / "src.bin", dir / "nowhere/old.png", "No such file or directory"},
        {"destination folder is a file", dir / "src.bin", dir / "old.png/x.png",
         dir / "old.png/x.png: Not a directory"},
        {"no destination name", dir / "src.bin", dir.str() + "/nowhere/", dir / "nowhere/ names a folder, not a file"},
    };
    // Held for the whole loop because the FIFO cases could block on open.
    testfiles::HangGuard guard;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(FileCopy(c.source, c.destination, LinkPolicy::NoFollow, &error)) << c.what;
        EXPECT_EQ(error, c.reason) << c.what;
        EXPECT_EQ(ReadFile(dir / "old.png"), "old content") << c.what;
        // The listing is compared after each case, so a failure that left a temporary file or
        // created a destination shows up with the case's name.
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fifo.bin", "fifo.png", "folder.png", "link.bin",
                                                               "old.png", "src.bin"}))
            << c.what;
    }
    // The failed copy onto fifo.png must not have replaced the FIFO with a regular file.
    EXPECT_EQ(testfiles::KindAt(dir / "fifo.png"), S_IFIFO);
    EXPECT_FALSE(FileCopy(dir / "missing.bin", dir / "old.png", LinkPolicy::NoFollow));  // no error text wanted

    // A path the user named may be a link to a regular file.
    std::string error;
    EXPECT_TRUE(FileCopy(dir / "link.bin", dir / "old.png", LinkPolicy::Follow, &error)) << error;
    EXPECT_EQ(ReadFile(dir / "old.png"), "new content");
}

TEST(FileCopy, AFailedWriteIsReported)
{
    // A file size limit makes the write fail, also for root.
    TempDir dir;
    WriteFile(dir.path() / "src.bin", RandomBytes(100'000));
    WriteFile(dir.path() / "old.png", "old content");
    // The soft RLIMIT_FSIZE is lowered to 4096 bytes and SIGXFSZ is ignored, so the 100000-byte
    // copy fails its write with EFBIG instead of killing the test process.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The limit and handler are restored right after the call and before any check, so the reads
    // below and later tests run without them.
    const bool copied = FileCopy(dir / "src.bin", dir / "old.png", LinkPolicy::NoFollow, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(copied);
    // This is the strerror text for EFBIG.
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(ReadFile(dir / "old.png"), "old content");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"old.png", "src.bin"}));
}
