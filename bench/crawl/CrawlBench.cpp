// Times `glintrove-cli list` against find(1) over the same folders, both as
// whole processes (spawn, run, wait), in the same run.
//
// Two fixture prefixes in a temporary folder: 50,000 empty *.bin files in 100
// sub-folders of Content.IE5, and 500 in 4. Each round spawns
//   glintrove-cli list                 (WINEPREFIX set to the fixture)
//   find <Content.IE5> -mindepth 2 -maxdepth 2 -iname '*.bin'
// with their output to /dev/null, and the medians are compared. The listing
// includes everything the tool does: start-up, registry read, path mapping,
// both lists, the table and its printing. Targets: at most 1.3x find at 500
// files, 1.2x at 50,000.
//
//   bench_crawl [path/to/glintrove-cli]

#include "SamplePrefix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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
            fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A prefix whose cache root C:\cache holds Content.IE5 with `folders`
// sub-folders of `filesEach` empty files. Returns the Content.IE5 folder, or
// "" on failure.
std::string MakePrefix(const std::string& prefix, int folders, int filesEach)
{
    std::error_code ec;
    const fs::path root(prefix);
    const fs::path ie5 = root / "drive_c" / "cache" / "Content.IE5";
    fs::create_directories(ie5, ec);
    fs::create_directories(root / "dosdevices", ec);
    fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:", ec);
    if (ec)
        return {};
    std::ofstream(root / "user.reg") << sampleprefix::UserRegText("C:\\cache");
    char name[64];
    for (int f = 0; f < folders; ++f) {
        std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(f) * 2654435761u);
        const fs::path folder = ie5 / name;
        fs::create_directory(folder, ec);
        if (ec)
            return {};
        for (int i = 0; i < filesEach; ++i) {
            std::snprintf(name, sizeof name, "/picture%05d[1].bin", i);
            const std::string path = folder.string() + name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return {};
            ::close(fd);
        }
    }
    return ie5.string();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double list = 0;
    double find = 0;
    double listCpu = 0;
    double findCpu = 0;
};

struct Run {
    double seconds = -1; // spawn to exit; -1 when it failed
    double cpu = 0;      // user and system time of the child
};

// Runs the program with its output and messages to /dev/null and waits for
// it; the time from spawn to its end (-1 when it did not exit with 0) and the
// processor time it used.
Run RunWhole(const std::vector<std::string>& args, char** environment)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return {};
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    Run run;
    run.seconds = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(Clock::now() - start) : -1;
    const auto toSeconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    run.cpu = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
    return run;
}

bool Measure(const std::string& cli, const std::string& prefix, const std::string& ie5, int rounds, Figures& figures)
{
    // The tool's environment: this one with WINEPREFIX set to the fixture.
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        if (std::strncmp(*v, "WINEPREFIX=", 11) != 0)
            variables.emplace_back(*v);
    }
    variables.push_back("WINEPREFIX=" + prefix);
    std::vector<char*> environment;
    for (std::string& v : variables)
        environment.push_back(v.data());
    environment.push_back(nullptr);

    const std::vector<std::string> list = {cli, "list"};
    const std::vector<std::string> find = {"find", ie5, "-mindepth", "2", "-maxdepth", "2", "-iname", "*.bin"};
    std::vector<double> listTimes, findTimes, listCpu, findCpu;
    // Round 0 warms the caches and is not counted. The two take turns at
    // going first.
    for (int round = 0; round <= rounds; ++round) {
        Run listed, found;
        if (round % 2 == 0) {
            listed = RunWhole(list, environment.data());
            found = RunWhole(find, environment.data());
        } else {
            found = RunWhole(find, environment.data());
            listed = RunWhole(list, environment.data());
        }
        if (listed.seconds < 0 || found.seconds < 0) {
            std::fprintf(stderr, "bench_crawl: %s failed\n", listed.seconds < 0 ? cli.c_str() : "find");
            return false;
        }
        if (round > 0) {
            listTimes.push_back(listed.seconds);
            findTimes.push_back(found.seconds);
            listCpu.push_back(listed.cpu);
            findCpu.push_back(found.cpu);
        }
    }
    figures.list = Median(listTimes);
    figures.find = Median(findTimes);
    figures.listCpu = Median(listCpu);
    figures.findCpu = Median(findCpu);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string cli = argc > 1 ? argv[1] : GLINTROVE_CLI;
    TempFolder temp;
    if (temp.Path().empty()) {
        std::fprintf(stderr, "bench_crawl: cannot create a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    struct Setup {
        const char* name;
        int folders;
        int filesEach;
        int rounds;
        double target;
    };
    const Setup setups[] = {
        {"50000 files in 100 folders", 100, 500, 15, 1.2},
        {"500 files in 4 folders", 4, 125, 41, 1.3},
    };
    std::printf("whole processes, spawn to exit: %s list against find\n", cli.c_str());
    bool withinTarget = true;
    for (const Setup& setup : setups) {
        const std::string prefix = temp.Path() + "/" + std::to_string(setup.folders);
        const std::string ie5 = MakePrefix(prefix, setup.folders, setup.filesEach);
        if (ie5.empty()) {
            std::fprintf(stderr, "bench_crawl: cannot build the fixture in %s\n", prefix.c_str());
            return 1;
        }
        Figures figures;
        if (!Measure(cli, prefix, ie5, setup.rounds, figures))
            return 1;
        const double ratio = figures.list / figures.find;
        withinTarget = withinTarget && ratio <= setup.target;
        std::printf("%-28s list %8.3f ms  find %8.3f ms  ratio %.2f (target <= %.2f)"
                    "   processor time: %.3f ms / %.3f ms = %.2f\n",
                    setup.name, figures.list * 1e3, figures.find * 1e3, ratio, setup.target, figures.listCpu * 1e3,
                    figures.findCpu * 1e3, figures.listCpu / figures.findCpu);
    }
    std::printf("%s\n", withinTarget ? "within target" : "OVER TARGET");
    return 0;
}
