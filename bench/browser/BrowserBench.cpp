// The search of browser caches (Firefox cache2 and Chromium's Simple Cache),
// each figure against a reference measured in the same run:
//  1. `glintrove-cli list --cache <folder>` over 20,000 entries (a fifth PNG
//     pictures, the rest JPEG-like, GIF-like, HTML and JSON; some of every
//     kind gzip, br or zstd encoded), as a whole process, against this
//     program run as `--reference <entries folder>`: every file opened, its
//     first 64 bytes and last 4 KiB read. Medians of whole runs on a warm
//     page cache. Target: at most 1.5x. The same again with `--kinds all`
//     (every kind of picture told by its content; the JPEG-like and GIF-like
//     bodies are pictures then) against the same reference: at most 1.5x.
//  2. `glintrove-cli caches` on a home of eight browser caches among 100,000
//     other files, against `find <home> -maxdepth 10` (see kCachesSearchDepth).
//     Target: at most 1.5x.
//  3. The preview of an entry file (what `glintrove-cli preview <entry>`
//     does) against the preview of the same PNG as a plain file, in this
//     process, for a 1920x1080 photo and a 48x48 icon, in a Firefox and a
//     Simple Cache entry. Target: at most 1.03x.
//  4. The peak resident size of `glintrove-cli list --cache` at 2,000 and at
//     20,000 entries. Target: the difference no more than the table of 500
//     pictures may take (kTableBudgetKiB).
//
//   bench_browser [path/to/glintrove-cli [1|2|3|4]...]   (all figures, or those named)
//   bench_browser --reference <folder>                (the reference of 1)
//   bench_browser --peak <report file> <program> [args...]  (used for 4)
//   bench_browser --write-caches <folder> <entries>   (fixtures to profile on)

#include "BenchSupport.h"
#include "BrowserFixtures.h"
#include "ChildModes.h"
#include "EntryPreviewTiming.h"
#include "PngFixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using bench::ChildRun;
using bench::Median;
using bench::OutputOf;
using bench::RunWhole;
using namespace browserbench;

constexpr double kSearchTarget = 1.5;
constexpr double kCachesTarget = 1.5;
constexpr double kPreviewTarget = 1.03;
constexpr int kLargeCache = 20'000;
constexpr int kSmallCache = 2'000;
constexpr int kOtherFiles = 100'000;

// How deep below $HOME `glintrove-cli caches` looks, counting $HOME's own
// entries as depth 1. The cache folders ($XDG_CACHE_HOME, and a snap's
// common/.cache or a flatpak's cache folder) are searched six levels down at
// most: a vendor's browser profile's index-dir, as in
// BraveSoftware/Brave-Browser/Default/Cache/Cache_Data/index-dir. The
// deepest cache folders start at depth 4 (snap/<name>/common/.cache,
// .var/app/<id>/cache), so the deepest name looked at is at depth 10; the
// Firefox profiles (mozilla/firefox/<profile>/cache2/entries) and the
// Electron applications' caches lie within it. "The same depth" for find is
// then -maxdepth 10: find lists every folder down to depth 9, as the search
// at most does. The Wine prefix, whose caches are looked for six folders
// below AppData/Local, is kept outside the home here.
constexpr int kCachesSearchDepth = 10;

// The table holds 500 pictures; each record's strings (a full path, its
// folder, the file name, the address and the type) and the search's copy of
// the same while it is kept stay below 1 KiB for these entries.
constexpr long kTableBudgetKiB = 500;

struct Pair {
    double tool = 0;
    double reference = 0;
    double toolCpu = 0;
    double referenceCpu = 0;
};

// Both commands whole, one warm-up round each (not counted), then `rounds`
// rounds taking turns at going first; medians.
bool TimeWhole(const std::vector<std::string>& tool, const std::vector<std::string>& reference, char** environment,
               int rounds, Pair& pair)
{
    std::vector<double> toolTimes, referenceTimes, toolCpu, referenceCpu;
    for (int round = 0; round <= rounds; ++round) {
        ChildRun a, b;
        if (round % 2 == 0) {
            a = RunWhole(tool, environment);
            b = RunWhole(reference, environment);
        } else {
            b = RunWhole(reference, environment);
            a = RunWhole(tool, environment);
        }
        if (!a.succeeded || !b.succeeded) {
            std::fprintf(stderr, "bench_browser: %s failed\n", (!a.succeeded ? tool : reference)[0].c_str());
            return false;
        }
        if (round > 0) {
            toolTimes.push_back(a.seconds);
            referenceTimes.push_back(b.seconds);
            toolCpu.push_back(a.cpu);
            referenceCpu.push_back(b.cpu);
        }
    }
    pair = {Median(toolTimes), Median(referenceTimes), Median(toolCpu), Median(referenceCpu)};
    return true;
}

void PrintPair(const char* name, const char* toolName, const char* referenceName, const Pair& pair, double target,
               bool& allMet)
{
    const double ratio = pair.tool / pair.reference;
    allMet = allMet && ratio <= target;
    std::printf("%-30s %s %8.1f ms  %s %8.1f ms  ratio %.2f (target <= %.2f)%s\n"
                "%-30s processor time %.1f ms / %.1f ms = %.2f\n",
                name, toolName, pair.tool * 1e3, referenceName, pair.reference * 1e3, ratio, target,
                ratio <= target ? "" : "  OVER", "", pair.toolCpu * 1e3, pair.referenceCpu * 1e3,
                pair.toolCpu / pair.referenceCpu);
}

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

struct CachePair {
    const char* kind;
    CacheFixture small;
    CacheFixture large;
    std::string largeEntries;  // the folder of the large cache's entry files
};

// The listing must hold what the fixture put in, or the timing means nothing.
bool ListsAll(const std::string& cli, const CacheFixture& cache)
{
    const auto out = OutputOf({cli, "list", "--cache", cache.folder}, Environment().Get());
    const std::size_t expected = static_cast<std::size_t>(std::min(cache.pictures, 500));
    if (!out || Lines(*out) != expected) {
        std::fprintf(stderr, "bench_browser: list --cache %s gave %zu lines, not %zu\n", cache.folder.c_str(),
                     out ? Lines(*out) : 0, expected);
        return false;
    }
    return true;
}

// With every kind asked for, the listing holds at least the PNG pictures
// (up to the table's 500) and, so that the figure is not that of the PNG
// search again, pictures of other kinds.
bool ListsEveryKind(const std::string& cli, const CacheFixture& cache)
{
    const auto out =
        OutputOf({cli, "list", "--cache", cache.folder, "--kinds", "all", "--long"}, Environment().Get());
    const std::size_t lines = out ? Lines(*out) : 0;
    std::size_t others = 0;
    for (std::size_t start = 0, end = 0; out && (end = out->find('\n', start)) != std::string::npos; start = end + 1) {
        const std::size_t kind = out->rfind('\t', end);
        if (kind != std::string::npos && kind >= start && out->compare(kind + 1, end - kind - 1, "png") != 0)
            ++others;
    }
    if (lines < static_cast<std::size_t>(std::min(cache.pictures, 500)) || lines > 500 || others == 0) {
        std::fprintf(stderr, "bench_browser: list --kinds all --cache %s gave %zu lines, %zu of other kinds than PNG\n",
                     cache.folder.c_str(), lines, others);
        return false;
    }
    return true;
}

bool SearchFigures(const std::string& cli, const std::string& self, const std::vector<CachePair>& caches,
                   bool& allMet)
{
    std::printf("1. search, whole processes, spawn to exit: list --cache against open + read 64 B + read last 4 KiB\n");
    Environment environment;
    for (const CachePair& cache : caches) {
        if (!ListsAll(cli, cache.large) || !ListsEveryKind(cli, cache.large))
            return false;
        Pair pair;
        if (!TimeWhole({cli, "list", "--cache", cache.large.folder}, {self, "--reference", cache.largeEntries},
                       environment.Get(), 9, pair))
            return false;
        const std::string name = std::string(cache.kind) + ", " + std::to_string(cache.large.entries) + " entries";
        PrintPair(name.c_str(), "list", "reference", pair, kSearchTarget, allMet);
        Pair everyKind;
        if (!TimeWhole({cli, "list", "--cache", cache.large.folder, "--kinds", "all"},
                       {self, "--reference", cache.largeEntries}, environment.Get(), 9, everyKind))
            return false;
        const std::string allName = std::string(cache.kind) + ", --kinds all";
        PrintPair(allName.c_str(), "list", "reference", everyKind, kSearchTarget, allMet);
    }
    return true;
}

bool CachesFigures(const std::string& cli, const std::string& temp, bool& allMet)
{
    std::printf("\n2. caches, whole processes: glintrove-cli caches against find <home> -maxdepth %d\n",
                kCachesSearchDepth);
    const std::string home = temp + "/home";
    const HomeFixture fixture = WriteHome(home, kOtherFiles);
    if (fixture.home.empty()) {
        std::fprintf(stderr, "bench_browser: cannot build the home in %s\n", home.c_str());
        return false;
    }
    Environment environment({{"HOME", home},
                             {"XDG_CACHE_HOME", home + "/.cache"},
                             {"XDG_CONFIG_HOME", home + "/.config"},
                             {"WINEPREFIX", temp + "/no-wine-prefix"}});
    const auto out = OutputOf({cli, "caches"}, environment.Get());
    if (!out || Lines(*out) != static_cast<std::size_t>(fixture.caches)) {
        std::fprintf(stderr, "bench_browser: caches listed %zu caches, not %d\n", out ? Lines(*out) : 0,
                     fixture.caches);
        return false;
    }
    Pair pair;
    if (!TimeWhole({cli, "caches"}, {"find", home, "-maxdepth", std::to_string(kCachesSearchDepth)},
                   environment.Get(), 9, pair))
        return false;
    const std::string name = std::to_string(fixture.caches) + " caches, " + std::to_string(kOtherFiles) + " files";
    PrintPair(name.c_str(), "caches", "find", pair, kCachesTarget, allMet);
    return true;
}

bool PreviewFigures(const std::string& temp, bool& allMet)
{
    std::printf("\n3. preview in this process: entry file (as preview <entry> does it) against the same PNG as a\n"
                "   file; \"Firefox body\": the Firefox entry's body read as an entry's, as for an encoded one;\n"
                "   ratio: the median of the rounds' ratios\n");
    struct Picture {
        const char* name;
        int width, height, rounds, perBatch;
    };
    const Picture pictures[] = {{"1920x1080 photo", 1920, 1080, 21, 2}, {"48x48 icon", 48, 48, 41, 100}};
    const std::string folder = temp + "/preview";
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const Picture& picture : pictures) {
        const std::vector<unsigned char> png = PhotoLikePng(picture.width, picture.height);
        const std::string pngPath = folder + "/picture.png";
        const PictureEntries entries = WritePictureEntries(folder, png);
        if (png.empty() || !pngfixture::WriteBytes(pngPath, png) || entries.firefox.empty()) {
            std::fprintf(stderr, "bench_browser: cannot write the preview fixtures in %s\n", folder.c_str());
            return false;
        }
        struct Way {
            const char* name;
            const std::string& path;
            EntryPath way;
        };
        const Way ways[] = {{"Firefox", entries.firefox, EntryPath::Command},
                            {"Firefox body", entries.firefox, EntryPath::Body},
                            {"Simple Cache", entries.simple, EntryPath::Command}};
        for (const auto& [kind, path, way] : ways) {
            const PreviewTimes times = TimeEntryPreview(pngPath, path, way, picture.rounds, picture.perBatch);
            if (!times.succeeded) {
                std::fprintf(stderr, "bench_browser: the preview of %s failed\n", path.c_str());
                return false;
            }
            const double ratio = times.ratio;
            allMet = allMet && ratio <= kPreviewTarget;
            std::printf("%-17s %-13s entry %9.3f ms  file %9.3f ms  ratio %.3f (target <= %.2f)%s\n", picture.name,
                        kind, times.entry * 1e3, times.plain * 1e3, ratio, kPreviewTarget,
                        ratio <= kPreviewTarget ? "" : "  OVER");
        }
        fs::remove(entries.firefox, ec);
        fs::remove(entries.simple, ec);
    }
    return true;
}

bool MemoryFigures(const std::string& cli, const std::string& self, const std::string& temp,
                   const std::vector<CachePair>& caches, bool& allMet)
{
    std::printf("\n4. peak resident size of list --cache (ru_maxrss of the child, median of 5)\n");
    const std::string report = temp + "/peak.txt";
    for (const CachePair& cache : caches) {
        if (!ListsAll(cli, cache.small))
            return false;
        long peaks[2] = {};
        const CacheFixture* sizes[2] = {&cache.small, &cache.large};
        for (int s = 0; s < 2; ++s) {
            std::vector<double> runs;
            for (int r = 0; r < 5; ++r)
                runs.push_back(double(PeakKiB(self, report, {cli, "list", "--cache", sizes[s]->folder})));
            peaks[s] = static_cast<long>(Median(runs));
            if (peaks[s] <= 0) {
                std::fprintf(stderr, "bench_browser: peak of list --cache %s not measured\n",
                             sizes[s]->folder.c_str());
                return false;
            }
        }
        const long difference = peaks[1] - peaks[0];
        const bool met = difference <= kTableBudgetKiB;
        allMet = allMet && met;
        std::printf("%-13s %d entries %6ld KiB, %d entries %6ld KiB: difference %5ld KiB (target <= %ld), "
                    "ratio %.3f%s\n",
                    cache.kind, cache.small.entries, peaks[0], cache.large.entries, peaks[1], difference,
                    kTableBudgetKiB, double(peaks[1]) / double(peaks[0]), met ? "" : "  OVER");
    }
    return true;
}

std::string SelfPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--reference") == 0)
        return RunReference(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0)
        return RunMeasuringPeak(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc == 4 && std::strcmp(argv[1], "--write-caches") == 0) {
        const int entries = std::atoi(argv[3]);
        const bool written = entries > 0 &&
                             !WriteFirefoxCache(std::string(argv[2]) + "/firefox/cache2", entries).folder.empty() &&
                             !WriteSimpleCache(std::string(argv[2]) + "/simple/Cache_Data", entries).folder.empty();
        return written ? 0 : 1;
    }

    // Any other arguments: the tool, then the figures to measure (1 to 4), all when none is named.
    const std::string cli = argc > 1 ? argv[1] : GLINTROVE_CLI;
    bool wanted[5] = {argc <= 2, argc <= 2, argc <= 2, argc <= 2, argc <= 2};
    for (int i = 2; i < argc; ++i) {
        const int part = std::atoi(argv[i]);
        if (part < 1 || part > 4) {
            std::fprintf(stderr, "usage: bench_browser [path/to/glintrove-cli [1|2|3|4]...]\n");
            return 2;
        }
        wanted[part] = true;
    }
    const std::string self = SelfPath();
    bench::TempFolder temp;
    if (temp.Path().empty() || self.empty()) {
        std::fprintf(stderr, "bench_browser: cannot create a temporary folder: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("bench_browser: %s\n(machine note: the processors may be shared with other work)\n\n", cli.c_str());
    std::vector<CachePair> caches;
    for (const char* kind : {"Firefox", "Simple Cache"}) {
        if (!wanted[1] && !wanted[4])
            break;
        const bool firefox = kind == std::string("Firefox");
        CachePair pair{kind, {}, {}, {}};
        for (const int entries : {kSmallCache, kLargeCache}) {
            const std::string base = temp.Path() + (firefox ? "/firefox-" : "/simple-") + std::to_string(entries);
            const CacheFixture made = firefox ? WriteFirefoxCache(base + "/cache2", entries)
                                              : WriteSimpleCache(base + "/Cache_Data", entries);
            if (made.folder.empty()) {
                std::fprintf(stderr, "bench_browser: cannot build the cache in %s\n", base.c_str());
                return 1;
            }
            (entries == kSmallCache ? pair.small : pair.large) = made;
        }
        pair.largeEntries = firefox ? pair.large.folder + "/entries" : pair.large.folder;
        caches.push_back(pair);
    }

    bool allMet = true;
    if ((wanted[1] && !SearchFigures(cli, self, caches, allMet)) ||
        (wanted[2] && !CachesFigures(cli, temp.Path(), allMet)) || (wanted[3] && !PreviewFigures(temp.Path(), allMet)) ||
        (wanted[4] && !MemoryFigures(cli, self, temp.Path(), caches, allMet)))
        return 1;
    std::printf("\n%s\n", allMet ? "all targets met" : "some targets missed");
    return 0;
}
