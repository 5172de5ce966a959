// Times `glintrove-cli list --cache` over Chromium caches whose entries live
// inside the cache's own files, against plain programs doing the least such
// a search must do, all as whole processes (spawn, run, wait) in the same run:
//
//   blockfile, 20,000 entries: against reading every file of the cache
//     (index, data_0 to data_3, the f_ files) once from end to end.
//     Target: at most 1.5x.
//   SQLite, 20,000 rows in 3 shards: against reading every row's key,
//     response record and first blob with SQLite, the shards opened
//     read-only and immutable as the search opens them. Target: at most 2x.
//   Peak memory of the search (the child's ru_maxrss) at 2,000 and 20,000
//     entries of each kind: past what the 500-slot table holds, it must not
//     grow with the cache. Target: at most 512 KiB apart.
//
// For the blockfile cache one more figure, without a target, shows how much
// of the search's time goes to reading by itself: the four positioned reads
// a search needs for each entry (entry, response record, rankings node, the
// start of the body), at random places in the same files, against the same
// reference.
//
// The caches hold the same mix (see StoredCacheMix.h). Medians of several
// rounds after one that warms the page cache; the two programs take turns at
// going first. Before timing, one listing is checked to hold the pictures
// the cache has, so that a search that fails early is not timed as a fast one.
//
//   bench_stored [path/to/glintrove-cli]
//   bench_stored --read-files <folder>   (the blockfile reference)
//   bench_stored --read-rows <folder>    (the SQLite reference)
//   bench_stored --read-scattered <folder> <entries>   (see below)
//   bench_stored --write <folder>        (writes the caches into folder)

#include "BenchSupport.h"
#include "StoredCacheMix.h"
#include "StoredReferences.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using bench::ChildRun;
using bench::Median;
using bench::RunWhole;

constexpr int kLargeCache = 20'000;
constexpr int kSmallCache = 2'000;
constexpr int kShards = 3;  // as many as the browser makes
constexpr int kTableSlots = 500;
constexpr int kRounds = 11;
constexpr int kMemoryRounds = 3;
constexpr double kBlockfileTarget = 1.5;
constexpr double kSqliteTarget = 2.0;
constexpr long kMemoryTargetKiB = 512;

// The lines `list` prints for the cache in folder, or -1 when it fails.
int ListedLines(const std::string& cli, const std::string& folder)
{
    const auto out = bench::OutputOf({cli, "list", "--cache", folder});
    return out ? static_cast<int>(std::count(out->begin(), out->end(), '\n')) : -1;
}

struct Timing {
    double search = 0;
    double reference = 0;
    double searchCpu = 0;
    double referenceCpu = 0;
};

bool Time(const std::vector<std::string>& search, const std::vector<std::string>& reference, Timing& timing)
{
    std::vector<double> searchTimes, referenceTimes, searchCpu, referenceCpu;
    for (int round = 0; round <= kRounds; ++round) {
        ChildRun searched, read;
        if (round % 2 == 0) {
            searched = RunWhole(search);
            read = RunWhole(reference);
        } else {
            read = RunWhole(reference);
            searched = RunWhole(search);
        }
        if (!searched.succeeded || !read.succeeded) {
            std::fprintf(stderr, "bench_stored: %s failed\n", searched.succeeded ? "the reference" : search[0].c_str());
            return false;
        }
        if (round > 0) {
            searchTimes.push_back(searched.seconds);
            referenceTimes.push_back(read.seconds);
            searchCpu.push_back(searched.cpu);
            referenceCpu.push_back(read.cpu);
        }
    }
    timing = {Median(searchTimes), Median(referenceTimes), Median(searchCpu), Median(referenceCpu)};
    return true;
}

// The median peak resident set of `list` over a few runs, in KiB; -1 on failure.
long PeakKiB(const std::string& cli, const std::string& folder)
{
    std::vector<double> peaks;
    for (int round = 0; round < kMemoryRounds; ++round) {
        const ChildRun run = RunWhole({cli, "list", "--cache", folder});
        if (!run.succeeded)
            return -1;
        peaks.push_back(static_cast<double>(run.maxRssKiB));
    }
    return static_cast<long>(Median(peaks));
}

std::uint64_t FolderBytes(const std::string& folder)
{
    std::uint64_t bytes = 0;
    for (const auto& item : fs::directory_iterator(folder))
        bytes += item.is_regular_file() ? item.file_size() : 0;
    return bytes;
}

// The caches' folders in the temporary folder.
constexpr const char* kBlockfileLarge = "blockfile-large";
constexpr const char* kBlockfileSmall = "blockfile-small";
constexpr const char* kSqliteLarge = "sqlite-large";
constexpr const char* kSqliteSmall = "sqlite-small";

// One kind of cache, written at both sizes.
struct CacheKindSetup {
    const char* name;
    std::string large;
    std::string small;
    const char* reference;  // the option that runs this program as the reference
    double target;
};

// The four caches the bench reads, in folder (see main for their names).
int WriteCaches(const std::string& folder)
{
    const storedbench::CacheMix mix;
    const auto largeEntries = mix.Entries(kLargeCache);
    const auto smallEntries = mix.Entries(kSmallCache);
    std::string why;
    if (!storedbench::WriteBlockfileMix(folder + "/" + kBlockfileLarge, largeEntries, &why) ||
        !storedbench::WriteBlockfileMix(folder + "/" + kBlockfileSmall, smallEntries, &why) ||
        !storedbench::WriteSqliteMix(folder + "/" + kSqliteLarge, largeEntries, kShards, &why) ||
        !storedbench::WriteSqliteMix(folder + "/" + kSqliteSmall, smallEntries, kShards, &why)) {
        std::fprintf(stderr, "bench_stored: cannot write the caches: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

int Reference(const char* option, const std::string& folder)
{
    const auto done = std::strcmp(option, "--read-files") == 0 ? storedbench::ReadEveryFile(folder)
                                                               : storedbench::ReadSqliteRows(folder);
    return done && *done > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--read-files") == 0 || std::strcmp(argv[1], "--read-rows") == 0))
        return Reference(argv[1], argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)
        return WriteCaches(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--read-scattered") == 0)
        return storedbench::ReadScattered(argv[2], std::atoi(argv[3])) ? 0 : 1;
    const std::string cli = argc > 1 ? argv[1] : GLINTROVE_CLI;
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    if (self.empty()) {
        std::fprintf(stderr, "bench_stored: cannot find its own program: %s\n", error.message().c_str());
        return 1;
    }
    bench::TempFolder temp;
    if (temp.Path().empty()) {
        std::fprintf(stderr, "bench_stored: cannot create a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }

    const std::string root = temp.Path() + "/";
    const CacheKindSetup kinds[] = {
        {"blockfile", root + kBlockfileLarge, root + kBlockfileSmall, "--read-files", kBlockfileTarget},
        {"SQLite", root + kSqliteLarge, root + kSqliteSmall, "--read-rows", kSqliteTarget},
    };
    // Written by a process of its own: the hundreds of MiB the fixtures take
    // while they are built would otherwise stay this process's peak, which
    // every child spawned from it inherits as its own.
    const ChildRun written = RunWhole({self, "--write", temp.Path()});
    if (!written.succeeded) {
        std::fprintf(stderr, "bench_stored: cannot write the caches (run %s --write <folder> to see why)\n",
                     self.c_str());
        return 1;
    }
    std::printf("caches written in %.1f s: blockfile %.1f MiB, SQLite %.1f MiB (%d entries, a fifth PNG)\n",
                written.seconds, FolderBytes(kinds[0].large) / 1048576.0, FolderBytes(kinds[1].large) / 1048576.0,
                kLargeCache);

    for (const CacheKindSetup& kind : kinds) {
        for (const auto& [folder, count] : {std::pair(kind.large, kLargeCache), std::pair(kind.small, kSmallCache)}) {
            const int expected = std::min(count / 5, kTableSlots);
            if (const int lines = ListedLines(cli, folder); lines != expected) {
                std::fprintf(stderr, "bench_stored: %s list --cache %s gave %d lines, not %d\n", cli.c_str(),
                             folder.c_str(), lines, expected);
                return 1;
            }
        }
    }

    std::printf("whole processes, spawn to exit, medians of %d rounds: %s list --cache against a reference\n",
                kRounds, cli.c_str());
    bool withinTarget = true;
    for (const CacheKindSetup& kind : kinds) {
        Timing timing;
        if (!Time({cli, "list", "--cache", kind.large}, {self, kind.reference, kind.large}, timing))
            return 1;
        const double ratio = timing.search / timing.reference;
        withinTarget = withinTarget && ratio <= kind.target;
        std::printf("%-9s %6d entries: list %8.2f ms  reference %8.2f ms  ratio %.2f (target <= %.2f)"
                    "   processor time: %.2f ms / %.2f ms = %.2f\n",
                    kind.name, kLargeCache, timing.search * 1e3, timing.reference * 1e3, ratio, kind.target,
                    timing.searchCpu * 1e3, timing.referenceCpu * 1e3, timing.searchCpu / timing.referenceCpu);
    }

    // A child spawned from this process starts with this process's peak as its own.
    rusage own{};
    ::getrusage(RUSAGE_SELF, &own);
    Timing reads;
    const std::string blockfileReference = kinds[0].reference;
    if (!Time({self, "--read-scattered", kinds[0].large, std::to_string(kLargeCache)},
              {self, blockfileReference, kinds[0].large}, reads))
        return 1;
    std::printf("%-9s %6d entries: its positioned reads alone %8.2f ms  reference %8.2f ms  ratio %.2f (no target)"
                "   processor time: %.2f ms / %.2f ms = %.2f\n",
                kinds[0].name, kLargeCache, reads.search * 1e3, reads.reference * 1e3, reads.search / reads.reference,
                reads.searchCpu * 1e3, reads.referenceCpu * 1e3, reads.searchCpu / reads.referenceCpu);

    std::printf("peak resident memory of list --cache, %d against %d entries (no figure below %ld KiB, this"
                " process's own peak):\n",
                kLargeCache, kSmallCache, own.ru_maxrss);
    for (const CacheKindSetup& kind : kinds) {
        const long large = PeakKiB(cli, kind.large);
        const long small = PeakKiB(cli, kind.small);
        if (large < 0 || small < 0) {
            std::fprintf(stderr, "bench_stored: %s list --cache failed\n", cli.c_str());
            return 1;
        }
        const long difference = large - small;
        withinTarget = withinTarget && difference <= kMemoryTargetKiB;
        std::printf("%-9s %8ld KiB against %8ld KiB: difference %6ld KiB (target <= %ld KiB)\n", kind.name, large,
                    small, difference, kMemoryTargetKiB);
    }
    std::printf("%s\n", withinTarget ? "within target" : "OVER TARGET");
    return 0;
}
