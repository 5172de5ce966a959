/*
 * Runs a program with posix_spawnp, its input from /dev/null and its output and error in files,
 * then polls for its end every millisecond until it ends or sixty seconds pass. Environment merges
 * this process's variables with the extra ones, and Pointers turns both string lists into the
 * null-terminated arrays posix_spawnp takes. The captured files live in a TempDir that goes when
 * RunProgram returns, so they are read before that.
 */
#include "ProgramRun.h"

#include "TempDir.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// A program that hangs fails its test instead of holding up the whole run.
constexpr std::chrono::seconds timeLimit{60};

// A file that cannot be opened reads as an empty string, since the stream iterator then starts at
// its end.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Owns a posix_spawn_file_actions_t; copying is deleted so that it is destroyed once.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void Open(int fd, const std::string& path, int flags)
    {
        // The 0644 mode matters only when O_CREAT makes the file.
        posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0644);
    }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// "NAME=value" entries: this process's own, with extra added or replaced.
std::vector<std::string> Environment(const std::map<std::string, std::string>& extra)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // The name is the text before the first '='; for example, with extra {"HOME": "/y"},
        // "HOME=/x" is dropped here and "HOME=/y" is added after the loop.
        if (!extra.contains(text.substr(0, text.find('='))))
            entries.push_back(text);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + '=' + value);
    return entries;
}

// The pointers point into strings, so the vector must stay alive and unchanged while they are
// used.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProgramOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& extraEnvironment, const std::string& stdoutFile)
{
    std::vector<std::string> command{program};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> environment = Environment(extraEnvironment);
    const std::vector<char*> argv = Pointers(command);
    const std::vector<char*> envp = Pointers(environment);

    // Output goes to files rather than pipes, so that no amount of it can
    // stall the program while nobody reads.
    const TempDir files;
    // A caller's stdoutFile lies outside the TempDir and stays after return; the default one goes
    // with it.
    const std::string outPath = stdoutFile.empty() ? files.File("stdout") : stdoutFile;
    const std::string errPath = files.File("stderr");
    FileActions actions;
    actions.Open(0, "/dev/null", O_RDONLY);
    actions.Open(1, outPath, O_WRONLY | O_CREAT | O_TRUNC);
    actions.Open(2, errPath, O_WRONLY | O_CREAT | O_TRUNC);

    ProgramOutcome outcome;
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawnp returns its error number rather than setting errno, hence strerror(spawned);
    // with no slash in argv[0] it searches PATH.
    const int spawned = posix_spawnp(&pid, argv[0], actions.Get(), nullptr, argv.data(), envp.data());
    if (spawned != 0) {
        outcome.err = "cannot start " + command[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG makes wait4 return 0 while the child runs, so the loop can check the time limit;
        // when it reaps the child it also fills usage.
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        // An interrupted wait is simply tried again on the next turn.
        if (done < 0 && errno != EINTR) {
            outcome.err = "cannot wait for " + command[0] + ": " + std::strerror(errno);
            return outcome;
        }
        // The killed child is reaped with waitpid so that it does not linger, and exitCode stays
        // -1.
        if (Clock::now() - start > timeLimit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            outcome.err = command[0] + " ran over " + std::to_string(timeLimit.count()) + " seconds";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The time includes up to about a millisecond of polling delay.
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A program killed by signal 9 gives 128 + 9 = 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.peakKiB = usage.ru_maxrss;
    if (stdoutFile.empty())
        outcome.out = ReadWhole(outPath);
    outcome.err = ReadWhole(errPath);
    return outcome;
}

} // namespace testsupport
