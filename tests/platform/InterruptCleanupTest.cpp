// A program stopped by SIGINT, SIGTERM or SIGHUP while it writes a file: the
// temporary file goes, the old destination stays, and the program still dies
// of the signal. Each case runs in a child process that holds two files open
// for replacement and waits to be signalled.

#include "FileReplacement.h"
#include "InterruptCleanup.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>

using namespace platform;
using testfiles::ReadFile;
using testfiles::TempDir;
using testfiles::WriteFile;
namespace fs = std::filesystem;

namespace {

struct Child {
    pid_t pid = -1;
    std::vector<std::string> temporaries;  // as the child reported them
};

// Forks a child that installs the cleanup (with SIGHUP ignored first when
// asked), opens a replacement of each destination, writes a little, reports
// the temporary names through a pipe and then waits for a signal.
Child StartWriter(const std::vector<std::string>& destinations, bool ignoreHangup)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Start from the defaults whatever the test run inherited.
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signalNumber, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (ignoreHangup)
            std::signal(SIGHUP, SIG_IGN);
        InstallInterruptCleanup();
        InstallInterruptCleanup();  // a second call changes nothing
        std::vector<std::unique_ptr<FileReplacement>> files;
        std::string names;
        for (const std::string& destination : destinations) {
            files.push_back(std::make_unique<FileReplacement>());
            if (!files.back()->Open(destination) || !files.back()->Write("partial", 7))
                ::_exit(100);
            names += files.back()->TemporaryName() + '\n';
        }
        if (::write(pipeFds[1], names.data(), names.size()) != static_cast<ssize_t>(names.size()))
            ::_exit(101);
        ::close(pipeFds[1]);
        for (;;)
            ::pause();
    }
    ::close(pipeFds[1]);
    Child child{pid, {}};
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        child.temporaries.push_back(text.substr(start, end - start));
    return child;
}

// The signal that ended the child, or -(exit status) when it exited.
int WaitForEnd(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return 0;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

} // namespace

TEST(InterruptCleanup, ASignalRemovesTheTemporaryFilesAndStillEndsTheProgram)
{
    testfiles::HangGuard guard;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempDir dir;
        WriteFile(dir.path() / "old.png", "old content");
        const Child child = StartWriter({dir / "old.png", dir / "new.png"}, false);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(child.temporaries.size(), 2u);
        for (const std::string& name : child.temporaries)
            EXPECT_EQ(ReadFile(name), "partial");

        ASSERT_EQ(::kill(child.pid, signalNumber), 0);
        EXPECT_EQ(WaitForEnd(child.pid), signalNumber);
        for (const std::string& name : child.temporaries)
            EXPECT_FALSE(fs::exists(name)) << name;
        EXPECT_EQ(ReadFile(dir / "old.png"), "old content");
        EXPECT_FALSE(fs::exists(dir / "new.png"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(InterruptCleanup, AnIgnoredSignalStaysIgnored)
{
    // As under nohup: SIGHUP does not end the program, SIGTERM still does.
    testfiles::HangGuard guard;
    TempDir dir;
    const Child child = StartWriter({dir / "out.png"}, true);
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(child.temporaries.size(), 1u);
    ASSERT_EQ(::kill(child.pid, SIGHUP), 0);
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(WaitForEnd(child.pid), SIGTERM);
    EXPECT_FALSE(fs::exists(child.temporaries[0]));
}

TEST(InterruptCleanup, NamesTooLongOrTooManyAreNotRegistered)
{
    EXPECT_EQ(RegisterTemporaryFile(std::string(PATH_MAX, 'x').c_str()), -1);
    std::vector<int> slots;
    for (int slot; (slot = RegisterTemporaryFile("/nonexistent/name")) >= 0;)
        slots.push_back(slot);
    EXPECT_GE(slots.size(), 8u);
    UnregisterTemporaryFile(slots.front());
    EXPECT_EQ(RegisterTemporaryFile("/nonexistent/other"), slots.front());
    for (const int slot : slots)
        UnregisterTemporaryFile(slot);
    UnregisterTemporaryFile(-1);  // what a failed registration gives: nothing happens
}
