// Counts, under valgrind's callgrind, the instructions of a whole
// `glintrove-cli list` of the sample Wine prefix, start-up and dynamic
// loading included, against a C++ program that prints one line, in the same
// run. A second count preloads SQLite, Brotli and zstd as if the program
// linked them, as it did before they were loaded when first needed.
// Target: at most 2.6 million instructions for the list.
//
//   bench_startup [path/to/glintrove-cli [path/to/bench_one_line]]

#include "BenchSupport.h"
#include "SamplePrefix.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The instructions callgrind counted for args run with extra variables set, or no value.
std::optional<long long> Instructions(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                                      const std::string& logFile)
{
    std::vector<std::string> command{"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                     "--log-file=" + logFile};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<std::string> variables(extra);
    for (char** v = environ; *v; ++v)
        variables.emplace_back(*v);
    std::vector<char*> environment = bench::ArgvOf(variables);
    if (!bench::RunWhole(command, environment.data()).succeeded)
        return std::nullopt;
    std::ifstream log(logFile);
    std::stringstream text;
    text << log.rdbuf();
    std::smatch found;
    const std::string all = text.str();
    if (!std::regex_search(all, found, std::regex("Collected : ([0-9]+)")))
        return std::nullopt;
    return std::stoll(found[1]);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string cli = argc > 1 ? argv[1] : GLINTROVE_CLI;
    const std::string oneLine = argc > 2 ? argv[2] : GLINTROVE_ONE_LINE;
    if (!bench::RunWhole({"valgrind", "--version"}).succeeded) {
        std::printf("bench_startup: valgrind is not installed; nothing measured\n");
        return 0;
    }
    bench::TempFolder temp;
    const std::string prefix = temp.Path() + "/prefix";
    std::string error;
    if (!sampleprefix::Write(prefix, &error)) {
        std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
        return 1;
    }
    const std::string log = temp.Path() + "/callgrind.log";
    const std::string wine = "WINEPREFIX=" + prefix;
    const std::string lib = "/usr/lib/" GLINTROVE_MULTIARCH "/";
    const std::string linked = "LD_PRELOAD=" + lib + "libsqlite3.so.0 " + lib + "libbrotlidec.so.1 " + lib +
                               "libzstd.so.1";
    const auto reference = Instructions({oneLine}, {}, log);
    const auto list = Instructions({cli, "list"}, {wine}, log);
    const auto listLinked = Instructions({cli, "list"}, {wine, linked}, log);
    if (!reference || !list) {
        std::fprintf(stderr, "bench_startup: a run under callgrind failed\n");
        return 1;
    }
    std::printf("instructions, whole processes under callgrind:\n");
    std::printf("  one-line C++ program        %10lld\n", *reference);
    std::printf("  list of the sample prefix   %10lld  (%.2fx the one-line program; target at most 2,600,000)\n",
                *list, double(*list) / double(*reference));
    if (listLinked)
        std::printf("  the same, SQLite, Brotli and zstd loaded at start as when linked  %lld\n", *listLinked);
    return *list <= 2'600'000 ? 0 : 1;
}
