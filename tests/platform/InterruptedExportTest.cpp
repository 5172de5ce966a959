// glintrove-cli export stopped by a signal in the middle of a large copy: the
// hidden temporary file goes, the older copy in the folder stays, and the
// tool dies of the signal. The tool is frozen (SIGSTOP) as soon as the
// temporary file appears, so the signal always lands during the copy.

#include "TestFiles.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>

using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace fs = std::filesystem;

namespace {

pid_t StartExport(const std::string& folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signalNumber, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(GLINTROVE_CLI, "glintrove-cli", "export", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// The name of the next file made in the watched folder that starts so.
std::string NextCreated(int watch, const std::string& start)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind(start, 0) == 0)
                return event->name;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace

TEST(InterruptedExport, TheToolLeavesNoTemporaryFileAndTheOldCopyStays)
{
    testsupport::WinePrefixFixture prefix;
    prefix.MakeCache("cache");
    // Sparse: reading it costs no disk, yet the copy takes a while.
    const std::string big = prefix.MakeFile("cache/Content.IE5/A/big.bin");
    ASSERT_EQ(::truncate(big.c_str(), off_t{256} << 20), 0);
    TempDir target;

    testfiles::HangGuard guard(60);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        WriteFile(target.path() / "big.png", "an older export");
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, target.str().c_str(), IN_CREATE), 0);

        const pid_t pid = StartExport(target.str());
        ASSERT_GT(pid, 0);
        const std::string temporary = target / NextCreated(watch, ".big.png.");
        ::close(watch);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        const bool caughtInTheCopy = WIFSTOPPED(status) && fs::exists(temporary);
        ::kill(pid, signalNumber);
        ::kill(pid, SIGCONT);
        if (!WIFSTOPPED(status) || ::waitpid(pid, &status, 0) != pid)
            FAIL() << "the tool ended before it could be stopped";
        if (!caughtInTheCopy)
            GTEST_SKIP() << "the copy was done before the tool could be stopped";

        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signalNumber);
        EXPECT_FALSE(fs::exists(temporary));
        EXPECT_EQ(ReadFile(target / "big.png"), "an older export");
        EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 1);
    }
}
