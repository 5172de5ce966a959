/*
 * Tests FileReplacement, which is opened on a destination, written, and then committed with or
 * without a mode. Until Commit, the bytes go to a hidden temporary file beside the destination,
 * named from a dot, the destination name and a dot, with mode 0600. A replacement dropped without
 * Commit leaves the destination unchanged and its temporary file gone. The tests check that
 * folders, FIFOs, sockets, devices and names ending in a slash are refused at Open or Commit, that
 * a symbolic link is replaced by a regular file without touching its target, and that write and
 * path errors are reported.
 */
#include "FileReplacement.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace platform;
using testfiles::KindAt;
using testfiles::Names;
using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace fs = std::filesystem;

namespace {

// Keeps the permission bits plus setuid, setgid and sticky. Returns 0 when stat fails, and stat
// follows links.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Short-circuits, so Write and Commit are skipped after the first failure. Only Open and Commit
// take the error string; Write reports only through its result.
bool Replace(const std::string& destination, const std::string& content, std::string* error)
{
    FileReplacement file;
    return file.Open(destination, error) && file.Write(content.data(), content.size()) && file.Commit(0644, error);
}

} // namespace

TEST(FileReplacement, WritesANewFileOrReplacesARegularOne)
{
    TempDir dir;
    std::string error;
    ASSERT_TRUE(Replace(dir / "out.bmp", "first", &error)) << error;
    EXPECT_EQ(ReadFile(dir / "out.bmp"), "first");
    EXPECT_EQ(ModeOf(dir / "out.bmp"), 0644u);

    // A one-byte replacement of the five-byte "first" must leave no old bytes behind.
    ASSERT_TRUE(Replace(dir / "out.bmp", "2", &error)) << error;
    EXPECT_EQ(ReadFile(dir / "out.bmp"), "2");

    {
        // The block ends without Commit, so the checks after it show that dropping the replacement
        // removes its temporary file and keeps the old content.
        FileReplacement file;
        ASSERT_TRUE(file.Open(dir / "out.bmp", &error)) << error;
        // Hidden beside the destination while it is written, private to us.
        EXPECT_EQ(fs::path(file.TemporaryName()).parent_path(), dir.path());
        // rfind with position 0 is a starts-with test on the temporary's file name.
        EXPECT_EQ(fs::path(file.TemporaryName()).filename().string().rfind(".out.bmp.", 0), 0u);
        EXPECT_EQ(ModeOf(file.TemporaryName()), 0600u);
        ASSERT_TRUE(file.Write("never committed", 15));
    }
    EXPECT_EQ(ReadFile(dir / "out.bmp"), "2");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.bmp"});

    // Without a mode the file gets what a new file gets: 0666 less the umask.
    const mode_t saved = ::umask(027);
    FileReplacement file;
    // Open followed directly by Commit, with no Write, makes an empty file. The umask is restored
    // before the assertion so a failure cannot leave 027 set for later tests.
    const bool committed = file.Open(dir / "new.bmp", &error) && file.Commit(&error);
    ::umask(saved);
    ASSERT_TRUE(committed) << error;
    // With umask 027, 0666 & ~027 gives 0640.
    EXPECT_EQ(ModeOf(dir / "new.bmp"), 0640u);
    // After Commit the replacement holds no descriptor and reports -1.
    EXPECT_EQ(file.fd(), -1);
    EXPECT_FALSE(file.Write("x", 1));  // nothing left open to write to
}

TEST(FileReplacement, RefusesWhatIsNotARegularFileAndLeavesItAsItIs)
{
    TempDir dir;
    fs::create_directory(dir.path() / "folder.bmp");
    WriteFile(dir.path() / "folder.bmp" / "inside", "kept");
    testfiles::MakeFifo(dir / "fifo.bmp");
    testfiles::MakeSocket(dir / "socket.bmp");
    // Returns false where a device node cannot be made, and the device case is then skipped in the
    // loop.
    const bool haveDevice = testfiles::MakeDevice(dir / "null.bmp");
    const struct {
        std::string destination;
        mode_t kind;  // what stays there
        std::string error;
    } cases[] = {
        {dir / "folder.bmp", S_IFDIR, dir / "folder.bmp is a folder, not a regular file; it was left as it is"},
        {dir / "fifo.bmp", S_IFIFO, dir / "fifo.bmp is a FIFO, not a regular file; it was left as it is"},
        {dir / "socket.bmp", S_IFSOCK, dir / "socket.bmp is a socket, not a regular file; it was left as it is"},
        {dir / "null.bmp", S_IFCHR, dir / "null.bmp is a device, not a regular file; it was left as it is"},
        {dir / "folder.bmp/", S_IFDIR, dir / "folder.bmp/ names a folder, not a file"},
        {dir / "missing/", 0, dir / "missing/ names a folder, not a file"},
    };
    testfiles::HangGuard guard;  // a FIFO opened for writing would wait for a reader
    for (const auto& c : cases) {
        if (c.kind == S_IFCHR && !haveDevice)
            continue;
        SCOPED_TRACE(c.destination);
        // Taken for each case so the listing check below catches any temporary or created entry
        // that the refusal left behind.
        const std::vector<std::string> before = Names(dir.path());
        std::string error;
        EXPECT_FALSE(Replace(c.destination, "bytes", &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(KindAt(c.destination), c.kind);
        EXPECT_EQ(Names(dir.path()), before);
    }
    EXPECT_EQ(ReadFile(dir.path() / "folder.bmp" / "inside"), "kept");
    if (haveDevice) {
        struct stat st {};
        ASSERT_EQ(::lstat((dir / "null.bmp").c_str(), &st), 0);
        // The node keeps the device number it was made with, so the refused replacement did not
        // remove and remake it.
        EXPECT_EQ(st.st_rdev, ::makedev(1, 3));
    } else {
        GTEST_SKIP() << "device nodes cannot be made here (not root): that case was left out";
    }
}

TEST(FileReplacement, AKindSwappedInWhileWritingIsStillRefused)
{
    TempDir dir;
    WriteFile(dir.path() / "out.bmp", "old");
    FileReplacement file;
    std::string error;
    ASSERT_TRUE(file.Open(dir / "out.bmp", &error)) << error;
    ASSERT_TRUE(file.Write("new", 3));
    // The regular file is swapped for a FIFO after Open has accepted it, so only the check made at
    // Commit can catch it.
    fs::remove(dir.path() / "out.bmp");
    testfiles::MakeFifo(dir / "out.bmp");

    EXPECT_FALSE(file.Commit(0644, &error));
    EXPECT_EQ(error, dir / "out.bmp is a FIFO, not a regular file; it was left as it is");
    EXPECT_EQ(KindAt(dir / "out.bmp"), S_IFIFO);
    // Only the FIFO remains, so the refused Commit also removed its temporary file.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.bmp"});
}

TEST(FileReplacement, ALinkIsReplacedAsALinkAndItsTargetUntouched)
{
    TempDir dir;
    WriteFile(dir.path() / "target.bmp", "target");
    testfiles::MakeFifo(dir / "fifo");
    fs::create_symlink("target.bmp", dir.path() / "to-file.bmp");
    fs::create_symlink("fifo", dir.path() / "to-fifo.bmp");
    fs::create_symlink("nowhere", dir.path() / "dangling.bmp");

    testfiles::HangGuard guard;
    for (const char* link : {"to-file.bmp", "to-fifo.bmp", "dangling.bmp"}) {
        SCOPED_TRACE(link);
        std::string error;
        ASSERT_TRUE(Replace(dir / link, link, &error)) << error;
        // Each link itself must now be a regular file holding the link's own name as content.
        EXPECT_EQ(KindAt(dir / link), S_IFREG);
        EXPECT_EQ(ReadFile(dir / link), link);
    }
    EXPECT_EQ(ReadFile(dir / "target.bmp"), "target");
    EXPECT_EQ(KindAt(dir / "fifo"), S_IFIFO);
    // The dangling link's target must not be created through the link.
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(FileReplacement, AFullDiskIsAnErrorAndChangesNothing)
{
    // A file size limit makes a write fail with EFBIG, as a full disk fails
    // with ENOSPC, also for root.
    TempDir dir;
    WriteFile(dir.path() / "out.bmp", "old");
    const std::string big(100'000, 'x');
    std::string error;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int writeError = 0;
    {
        FileReplacement file;
        // errno is read right after the failed Write, before any other call can change it. The
        // replacement leaves scope before the limit is lifted, so its cleanup runs under the
        // limit.
        if (file.Open(dir / "out.bmp", &error) && !file.Write(big.data(), big.size()))
            writeError = errno;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // error is streamed only to explain a failed Open.
    EXPECT_EQ(writeError, EFBIG) << error;
    EXPECT_EQ(ReadFile(dir / "out.bmp"), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.bmp"});
}

TEST(FileReplacement, AMissingFolderOrANameWithANulIsAnError)
{
    TempDir dir;
    WriteFile(dir.path() / "file", "a file, not a folder");
    const struct {
        std::string destination;
        std::string error;
    } cases[] = {
        {dir / "missing/out.bmp", "No such file or directory"},
        {dir / "file/out.bmp", dir / "file/out.bmp: Not a directory"},
        {"", "No such file or directory"},
        {dir / std::string("out.bmp\0.txt", 12), "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        std::string error;
        EXPECT_FALSE(Replace(c.destination, "bytes", &error));
        EXPECT_EQ(error, c.error);
    }
    // No case may leave any entry, including an out.bmp from the NUL case.
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"file"});
}
