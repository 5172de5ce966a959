#pragma once
// Small pieces the benchmarks share: a temporary folder, timing, medians,
// fixture caches and running a program as a whole process.

#include "SamplePrefix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/glintrove-bench-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The name and bytes of file i of a fixture folder.
struct FixtureFile {
    std::string name;
    std::string bytes;
};

// A Wine prefix whose cache root C:\cache holds Content.IE5 with `folders`
// sub-folders (named as Wine names them) of `filesEach` files each, made by
// fileOf(i). Returns the Content.IE5 folder, or "" on failure.
inline std::string MakeCachePrefix(const std::string& prefix, int folders, int filesEach,
                                   const std::function<FixtureFile(int)>& fileOf)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root(prefix);
    const fs::path ie5 = root / "drive_c" / "cache" / "Content.IE5";
    fs::create_directories(ie5, ec);
    fs::create_directories(root / "dosdevices", ec);
    fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:", ec);
    if (ec)
        return {};
    std::ofstream(root / "user.reg") << sampleprefix::UserRegText("C:\\cache");
    char name[16];
    for (int f = 0; f < folders; ++f) {
        std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(f) * 2654435761u);
        const fs::path folder = ie5 / name;
        fs::create_directory(folder, ec);
        if (ec)
            return {};
        for (int i = 0; i < filesEach; ++i) {
            const FixtureFile file = fileOf(i);
            const std::string path = (folder / file.name).string();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return {};
            const bool written = ::write(fd, file.bytes.data(), file.bytes.size()) ==
                                 static_cast<ssize_t>(file.bytes.size());
            if (::close(fd) != 0 || !written)
                return {};
        }
    }
    return ie5.string();
}

// One whole run of a program.
struct ChildRun {
    bool succeeded = false;  // exited with 0
    double seconds = 0;      // spawn to exit
    double cpu = 0;          // user and system time of the child
    long maxRssKiB = 0;      // the child's peak resident set
};

// The argument vector posix_spawn takes, pointing into args.
inline std::vector<char*> ArgvOf(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Spawns the program (searched in PATH) with its output and messages to
// /dev/null, in the given environment, and waits for it.
inline ChildRun RunWhole(const std::vector<std::string>& args, char** environment = environ)
{
    std::vector<char*> argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ChildRun run;
    if (failed != 0)
        return run;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return run;
    }
    run.seconds = Seconds(Clock::now() - start);
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const auto toSeconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpu = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    run.maxRssKiB = usage.ru_maxrss;
    return run;
}

// The standard output of a program (searched in PATH) run to its end, its
// messages to /dev/null; no value when it could not be run or did not exit
// with 0.
inline std::optional<std::string> OutputOf(const std::vector<std::string>& args, char** environment = environ)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    std::vector<char*> argv = ArgvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    if (failed == 0) {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            output.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }
    ::close(pipeFds[0]);
    if (failed != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

} // namespace bench
