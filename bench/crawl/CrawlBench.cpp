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

#include "BenchSupport.h"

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
using bench::ChildRun;
using bench::Median;
using bench::RunWhole;

// Empty *.bin files, as many as the table counts past its 500 slots.
bench::FixtureFile EmptyBin(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "picture%05d[1].bin", i);
    return {name, {}};
}

struct Figures {
    double list = 0;
    double find = 0;
    double listCpu = 0;
    double findCpu = 0;
};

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
        ChildRun listed, found;
        if (round % 2 == 0) {
            listed = RunWhole(list, environment.data());
            found = RunWhole(find, environment.data());
        } else {
            found = RunWhole(find, environment.data());
            listed = RunWhole(list, environment.data());
        }
        if (!listed.succeeded || !found.succeeded) {
            std::fprintf(stderr, "bench_crawl: %s failed\n", !listed.succeeded ? cli.c_str() : "find");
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
    bench::TempFolder temp;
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
        const std::string ie5 = bench::MakeCachePrefix(prefix, setup.folders, setup.filesEach, EmptyBin);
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
