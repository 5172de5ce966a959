/*
 * Checks OpenRegularFile and OpenRegularFileStream, which open a path only when it is a regular
 * file and report a refusal's errno through an optional out-parameter. A LinkPolicy says whether a
 * link in the last component may be followed. The first test checks the descriptor's flags and
 * contents and the stream's close-on-exec flag. The second runs each other kind of file, the link
 * cases and malformed paths through both calls under a HangGuard; the third covers a file without
 * read permission.
 */
#include "RegularFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

using namespace platform;
using namespace std::string_literals;
using testfiles::HangGuard;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace fs = std::filesystem;

namespace {

// Reads until read returns 0 at the end or -1 on an error; either way the text so far is returned.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

} // namespace

TEST(OpenRegularFile, GivesABlockingCloseOnExecDescriptorOfARegularFile)
{
    TempDir dir;
    WriteFile(dir.path() / "plain.bin", "content");
    fs::create_symlink("plain.bin", dir.path() / "link.bin");
    // A plain file under either policy, and a link followed to it, must all open.
    for (const auto& [path, links] : {std::pair{dir / "plain.bin", LinkPolicy::NoFollow},
                                      std::pair{dir / "plain.bin", LinkPolicy::Follow},
                                      std::pair{dir / "link.bin", LinkPolicy::Follow}}) {
        SCOPED_TRACE(path);
        int error = -1;
        const UniqueFd fd = OpenRegularFile(path, links, &error);
        ASSERT_TRUE(fd) << std::strerror(error);
        EXPECT_EQ(error, 0);
        // Masks to the non-blocking bit and the access mode, so the descriptor must be read-only
        // and without O_NONBLOCK.
        EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY);
        EXPECT_EQ(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(ReadAll(fd.get()), "content");

        // As a stream, which owns (and closes) a descriptor of its own.
        std::FILE* stream = OpenRegularFileStream(path, links, "rb", &error);
        ASSERT_NE(stream, nullptr) << std::strerror(error);
        EXPECT_EQ(::fcntl(::fileno(stream), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        char text[16] = {};
        // Seven bytes, the length of content; the zeroed array keeps the text terminated for the
        // string check.
        EXPECT_EQ(std::fread(text, 1, sizeof text, stream), 7u);
        EXPECT_STREQ(text, "content");
        EXPECT_EQ(std::fclose(stream), 0);
    }
}

TEST(OpenRegularFile, RefusesEveryOtherKindAtOnce)
{
    TempDir dir;
    WriteFile(dir.path() / "plain.bin", "content");
    fs::create_directory(dir.path() / "folder.bin");
    testfiles::MakeFifo(dir / "fifo.bin");  // no writer: a blocking open would wait for ever
    testfiles::MakeSocket(dir / "socket.bin");
    const bool haveDevice = testfiles::MakeDevice(dir / "device.bin");
    fs::create_symlink("plain.bin", dir.path() / "link.bin");
    fs::create_symlink("fifo.bin", dir.path() / "link-to-fifo.bin");
    fs::create_symlink("missing.bin", dir.path() / "dangling.bin");
    fs::create_symlink(dir.path(), dir.path() / "linked-folder");

    // A NUL inside the path gives EINVAL instead of opening plain.bin, a trailing slash on a file
    // gives ENOTDIR, and under NoFollow a link gives ELOOP whether or not its target exists.
    const struct {
        std::string path;
        LinkPolicy links;
        int error;
    } cases[] = {
        {dir / "missing.bin", LinkPolicy::Follow, ENOENT},
        {"", LinkPolicy::Follow, ENOENT},
        {dir / "plain.bin\0tail"s, LinkPolicy::Follow, EINVAL},
        {dir / "plain.bin/", LinkPolicy::Follow, ENOTDIR},
        {dir / "folder.bin", LinkPolicy::Follow, EISDIR},
        {dir / "fifo.bin", LinkPolicy::Follow, EINVAL},
        {dir / "socket.bin", LinkPolicy::Follow, EINVAL},
        {"/dev/null", LinkPolicy::Follow, EINVAL},
        {dir / "device.bin", LinkPolicy::Follow, EINVAL},
        {dir / "link.bin", LinkPolicy::NoFollow, ELOOP},
        {dir / "link-to-fifo.bin", LinkPolicy::Follow, EINVAL},
        {dir / "link-to-fifo.bin", LinkPolicy::NoFollow, ELOOP},
        {dir / "dangling.bin", LinkPolicy::Follow, ENOENT},
        {dir / "dangling.bin", LinkPolicy::NoFollow, ELOOP},
        // Only the last component is kept from being a link.
        {dir / "linked-folder/fifo.bin", LinkPolicy::NoFollow, EINVAL},
    };
    // Arms a 20-second alarm over the loop, so a case that blocked would end the run instead of
    // hanging it.
    HangGuard guard;
    for (const auto& c : cases) {
        if (c.path == dir / "device.bin" && !haveDevice)
            continue;
        SCOPED_TRACE(c.path);
        int error = 0;
        EXPECT_FALSE(OpenRegularFile(c.path, c.links, &error));
        EXPECT_EQ(error, c.error) << std::strerror(error);
        EXPECT_FALSE(OpenRegularFile(c.path, c.links));  // no error wanted
        error = 0;
        EXPECT_EQ(OpenRegularFileStream(c.path, c.links, "rb", &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
    // The failed opens left the FIFO in place, still a FIFO.
    EXPECT_EQ(testfiles::KindAt(dir / "fifo.bin"), S_IFIFO);
    // The skip comes after the loop, so every other case has run and the report names the one left
    // out.
    if (!haveDevice)
        GTEST_SKIP() << "device nodes cannot be made here (not root): that case was left out";
}

TEST(OpenRegularFile, AnUnreadableFileIsRefused)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    TempDir dir;
    WriteFile(dir.path() / "secret.bin", "secret");
    ::chmod((dir / "secret.bin").c_str(), 0);
    int error = 0;
    // chmod to 0 removed every permission bit, so even a regular file yields EACCES.
    EXPECT_FALSE(OpenRegularFile(dir / "secret.bin", LinkPolicy::NoFollow, &error));
    EXPECT_EQ(error, EACCES);
}
