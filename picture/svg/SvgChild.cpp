#include "SvgChild.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// All the helper is given of our environment. fontconfig finds the user's
// fonts, configuration and caches from HOME and the XDG folders (without a
// cache it would scan every font for each picture), its own variables may
// point it elsewhere, librsvg takes the language a <switch> picks from GLib's
// reading of the locale variables, and LD_LIBRARY_PATH finds the libraries
// the program itself would load. Nothing else (no DISPLAY, no session bus
// address, no PATH) is for a process that only renders.
constexpr const char* kPassedVariables[] = {
    "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "FONTCONFIG_FILE", "FONTCONFIG_PATH",
    "FONTCONFIG_SYSROOT", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "LD_LIBRARY_PATH"};
// A picture's rows come through a larger pipe than the default 64 KiB: fewer
// turns between the two processes.
constexpr int kAnswerPipeBytes = 1024 * 1024;
// How often the child's exit is looked for once its output has ended: first
// soon (it exits at once), then less often.
constexpr auto kFirstExitPause = std::chrono::microseconds(50);
constexpr auto kLongestExitPause = std::chrono::milliseconds(5);

std::string ErrorText(int error)
{
    return std::system_category().message(error);
}

// fd, moved above the standard descriptors if it is one of them (a program
// started with one of them closed gets it back from pipe2), close-on-exec.
platform::UniqueFd AboveStandard(int fd)
{
    platform::UniqueFd owned(fd);
    if (fd > STDERR_FILENO)
        return owned;
    return platform::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

bool MakePipe(platform::UniqueFd& readEnd, platform::UniqueFd& writeEnd)
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd = AboveStandard(fds[0]);
    writeEnd = AboveStandard(fds[1]);
    return readEnd && writeEnd;
}

bool SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> environment;
    for (const char* name : kPassedVariables) {
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

struct FileActions {
    FileActions() : ready(::posix_spawn_file_actions_init(&actions) == 0) {}
    ~FileActions()
    {
        if (ready)
            ::posix_spawn_file_actions_destroy(&actions);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    posix_spawn_file_actions_t actions{};
    bool ready;
};

struct SpawnAttributes {
    SpawnAttributes() : ready(::posix_spawnattr_init(&attributes) == 0) {}
    ~SpawnAttributes()
    {
        if (ready)
            ::posix_spawnattr_destroy(&attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t attributes{};
    bool ready;
};

// The child's descriptors: the two pipes as its standard input and output,
// /dev/null as its standard error (libxml2's and Pango's warnings go
// nowhere), and nothing else of ours, whatever was opened without
// close-on-exec. Its signals start unblocked and at their defaults, whatever
// this thread blocks or the process ignores.
bool Prepare(FileActions& files, SpawnAttributes& spawn, int input, int output)
{
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    return files.ready && spawn.ready && ::posix_spawn_file_actions_adddup2(&files.actions, input, STDIN_FILENO) == 0 &&
           ::posix_spawn_file_actions_adddup2(&files.actions, output, STDOUT_FILENO) == 0 &&
           ::posix_spawn_file_actions_addopen(&files.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addclosefrom_np(&files.actions, STDERR_FILENO + 1) == 0 &&
           ::posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           ::posix_spawnattr_setsigmask(&spawn.attributes, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&spawn.attributes, &all) == 0;
}

// SIGPIPE held back on this thread while it writes to the child. A child that
// exits without reading all of its input (a failure of its own, or one killed)
// makes the write fail with EPIPE, and the SIGPIPE that comes with it, sent to
// the writing thread, is taken here rather than ending the process.
class HeldSigpipe {
public:
    HeldSigpipe()
    {
        ::sigemptyset(&pipe_);
        ::sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        ::sigemptyset(&pending);
        pendingBefore_ = ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1;
        held_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~HeldSigpipe()
    {
        if (!held_)
            return;
        // Ours to take only when this thread's write broke the pipe and no
        // SIGPIPE of someone else's was already waiting.
        if (broken_ && !pendingBefore_) {
            const timespec now{};
            while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldSigpipe(const HeldSigpipe&) = delete;
    HeldSigpipe& operator=(const HeldSigpipe&) = delete;

    void Broken() { broken_ = true; }

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool pendingBefore_ = false;
    bool held_ = false;
    bool broken_ = false;
};

} // namespace

SvgChild::SvgChild(const std::string& helper, const char* mode, Clock::time_point deadline) : deadline_(deadline)
{
    // The child's ends: closed here once it has its copies.
    platform::UniqueFd childInput;
    platform::UniqueFd childOutput;
    if (!MakePipe(childInput, input_) || !MakePipe(output_, childOutput)) {
        problem_ = "no pipe to the SVG helper: " + ErrorText(errno);
        return;
    }
    FileActions files;
    SpawnAttributes spawn;
    if (!Prepare(files, spawn, childInput.get(), childOutput.get())) {
        problem_ = "the SVG helper cannot be set up to start";
        return;
    }
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = helper;
    std::string request = mode;
    char* argv[] = {program.data(), request.data(), nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, helper.c_str(), &files.actions, &spawn.attributes, argv, envp.data());
    if (error != 0) {
        problem_ = helper + " could not be started: " + ErrorText(error);
        return;
    }
    child_.pid = pid;
    // Only our ends wait without blocking: the child's stay blocking.
    if (!SetNonBlocking(input_.get()) || !SetNonBlocking(output_.get())) {
        problem_ = "the pipes to the SVG helper cannot be set up: " + ErrorText(errno);
        child_.KillAndReap();
        return;
    }
    // A larger pipe where the system allows it; the default works too.
    ::fcntl(output_.get(), F_SETPIPE_SZ, kAnswerPipeBytes);
}

bool SvgChild::Started(std::string* why) const
{
    if (child_.pid < 0 && why)
        *why = problem_;
    return child_.pid >= 0;
}

bool SvgChild::Send(std::span<const unsigned char> input)
{
    if (child_.pid < 0 || !input_)
        return false;
    HeldSigpipe held;
    while (!input.empty()) {
        const ssize_t put = ::write(input_.get(), input.data(), input.size());
        if (put > 0) {
            input = input.subspan(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN && WaitFor(input_.get(), POLLOUT))
            continue;
        if (put < 0 && errno == EPIPE)
            held.Broken();
        return false;
    }
    return input_.Close() == 0;
}

bool SvgChild::Read(void* to, std::size_t bytes)
{
    auto* at = static_cast<unsigned char*>(to);
    while (bytes > 0) {
        if (child_.pid < 0 || !output_)
            return false;
        const ssize_t got = ::read(output_.get(), at, bytes);
        if (got > 0) {
            at += got;
            bytes -= static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN && WaitFor(output_.get(), POLLIN))
            continue;
        return false;  // its output ended early, or the deadline passed
    }
    return true;
}

bool SvgChild::Finish()
{
    unsigned char more = 0;
    if (child_.pid < 0 || !output_ || Read(&more, 1))
        return false;
    // A process is no descriptor to poll: its exit is looked for, soon after
    // its output has ended, until the deadline.
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstExitPause);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child_.pid, &status, WNOHANG);
        if (done == child_.pid) {
            child_.pid = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (done < 0 && errno != EINTR) {
            // Reaped by someone else (SIGCHLD ignored): its pid is no longer ours to kill.
            child_.pid = -1;
            return false;
        }
        const auto now = Clock::now();
        if (now >= deadline_)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline_ - now));
        pause = std::min<Clock::duration>(pause * 2, kLongestExitPause);
    }
}

bool SvgChild::WaitFor(int fd, short events)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, events, 0};
        const int count = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        // Readable, writable, or hung up: the read or write that follows tells which.
        if (count > 0)
            return true;
        if (count < 0 && errno != EINTR)
            return false;
    }
}

void SvgChild::Process::KillAndReap()
{
    if (pid < 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}
