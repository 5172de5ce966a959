// The thumbnails of a gallery window over a browser cache's pictures. The
// fixture (GalleryFixture.h): a Firefox cache of 20,000 entries holding 500
// pictures of every kind, searched with the program's own search for every
// kind, the image table's 500 records copied out.
//  1. time: the gallery, all 500 thumbnails at 128 through ThumbnailQueue on
//     one thread per core, every position asked for, until idle; against
//     the reference, each picture decoded once at full size on one thread
//     (ReferenceDecode.h). Two warm-up runs of each (the first sizes the
//     batches), then rounds (5 unless told) of a batch of each, the side
//     going first alternating; times are medians of the rounds, the ratio the
//     median of the rounds' ratios (quartiles in brackets), cpu the same
//     ratio in this process's processor time (an SVG's helper process not
//     counted). Target: the gallery within 1.5x the reference. The same for
//     the icons alone and the photos alone, per picture, to compare them.
//  2. memory: the bytes of the 500 delivered thumbnails, held together as the
//     window holds them, against 500 x 128 x 128 x 4; and the peak resident
//     growth of a gallery run (VmHWM after, peak reset, less VmRSS before),
//     measured in a new process that has searched the cache and loaded every
//     kind's decoder, against 500 x 128 x 128 x 4 plus an allowance fixed
//     beforehand: the largest picture decoded whole at 4 bytes a pixel by
//     every thread at once, and 16 MiB for the threads' stacks and malloc
//     arenas and the SVG helper's pipes. The same growth in a forked child of
//     this process after its timings is shown, not judged.
//  3. (window builds only) the window's longest wait for input while a
//     gallery fills: GalleryWindowWait.h.
//
//   bench_gallery [rounds]
//   bench_gallery --peak <cache2 folder>   (the new process of 2)

#include "BenchSupport.h"
#include "ChosenCacheSearch.h"
#include "DecodeTiming.h"
#include "FileList.h"
#include "FolderList.h"
#include "GalleryFixture.h"
#include "GalleryRun.h"
#include "MessageBox.h"
#include "PeakMemory.h"
#include "PicturePreview.h"
#include "ReferenceDecode.h"
#ifdef GLINTROVE_BENCH_GUI
#include "GalleryWindowWait.h"
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gallerybench;

constexpr int kDefaultRounds = 5;
constexpr double kTimeTarget = 1.5;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kThumbnailBudget = 4.0 * kGalleryBox * kGalleryBox;  // bytes a cell, at 4 a pixel
constexpr double kBytesAPixel = 4;      // of a picture decoded whole
constexpr double kPeakSlack = 16 * kMiB;  // stacks, arenas, the SVG helper's pipes

struct Tally {
    int pass = 0, miss = 0, skip = 0;
    void Count(bool met) { ++(met ? pass : miss); }
};

std::string LoadText()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

// The records the program's own search puts in the image table, every kind
// asked for; what it told the user, if anything, is printed.
std::vector<ImageRecord> SearchRecords(const std::string& cache2, bool quiet)
{
    platform::RecordingMessageBox boxes;
    const platform::ScopedMessageBoxService installed(boxes);
    platform::FolderList Dir1;
    platform::FileList File1{"*.bin"};
    const CacheChoice choice{CacheKind::Firefox, cache2, "Firefox", EntryStore::File};
    std::vector<ImageRecord> records;
    if (SearchCache(choice, Dir1, File1, MAinModule::SearchMode::Automatic, PictureKinds::All()) !=
        MAinModule::SearchOutcome::Searched)
        return records;
    for (std::int16_t slot = 1; slot <= MAinModule::ImageCount; ++slot)
        records.push_back(MAinModule::ImageRecords[static_cast<std::size_t>(slot)]);
    for (const auto& box : boxes.shown)
        if (!quiet)
            std::printf("  the search said (%s): %s\n", box.title.c_str(), box.prompt.c_str());
    return records;
}

std::vector<ImageRecord> OfGroup(const std::vector<ImageRecord>& records, Group group)
{
    std::vector<ImageRecord> chosen;
    std::copy_if(records.begin(), records.end(), std::back_inserter(chosen),
                 [group](const ImageRecord& record) { return GroupOfAddress(record.Address) == group; });
    return chosen;
}

// Loads every kind's decoder once, outside what is measured: a window has
// its libraries loaded by its first preview or thumbnail of each kind.
void LoadDecoders(const std::vector<ImageRecord>& records)
{
    for (const PictureKind kind : AllPictureKinds) {
        const auto first = std::find_if(records.begin(), records.end(),
                                        [kind](const ImageRecord& record) { return record.Picture == kind; });
        if (first != records.end())
            DecodeEachFully({*first});
    }
}

// The new process of figure 2: prints what PeakGrowthOfProgram reads.
int MeasurePeak(const std::string& cache2)
{
    const std::vector<ImageRecord> records = SearchRecords(cache2, true);
    if (records.empty())
        return 1;
    LoadDecoders(records);
    GalleryRun run;
    picturesbench::PrintPeakGrowth(picturesbench::PeakGrowthHere([&] {
        run = RunGallery(records);
        return run.Made() == static_cast<int>(records.size());
    }));
    return 0;
}

std::string SelfPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

void PrintFixture(const GalleryCache& cache, double seconds, const std::vector<ImageRecord>& records, double searched)
{
    std::printf("fixture: a Firefox cache of %d entries made in %.1f s; its pictures (%.1f MiB stored, the largest "
                "%.1f MP):",
                cache.entries, seconds, cache.pictureBytes / kMiB, cache.largestPixels / 1e6);
    for (int g = 0; g < kGroups; ++g)
        std::printf(" %s %d", GroupName(static_cast<Group>(g)), cache.pictures[static_cast<std::size_t>(g)]);
    std::array<int, PictureKindCount> byKind{};
    for (const ImageRecord& record : records)
        ++byKind[static_cast<std::size_t>(record.Picture)];
    std::printf("\nsearch (every kind): %zu records in %.2f s:", records.size(), searched);
    for (const PictureKind kind : AllPictureKinds)
        std::printf(" %s %d", std::string(KindName(kind)).c_str(), byKind[static_cast<std::size_t>(kind)]);
    std::printf("\n");
}

// One row of figure 1; the timing, or none when a side failed.
picturesbench::PairTiming TimeRow(const char* name, const std::vector<ImageRecord>& records, int rounds, Tally& tally)
{
    std::string failed;
    const auto timing = picturesbench::TimePair(
        [&] {
            const GalleryRun run = RunGallery(records);
            if (run.Made() == static_cast<int>(records.size()))
                return true;
            failed = "the gallery made " + std::to_string(run.Made()) + " of " + std::to_string(records.size()) +
                     " thumbnails, " + std::to_string(run.Delivered()) + " delivered:\n" + run.Failures(10);
            return false;
        },
        [&] {
            const DecodeTally decoded = DecodeEachFully(records);
            if (decoded.failed != 0)
                failed = std::to_string(decoded.failed) + " pictures failed to decode at full size\n";
            return decoded.failed == 0;
        },
        rounds);
    if (!timing.succeeded) {
        ++tally.skip;
        std::printf("%-8s %8zu  SKIP: %s", name, records.size(), failed.c_str());
        return timing;
    }
    const bool met = timing.ratio <= kTimeTarget;
    tally.Count(met);
    const double n = static_cast<double>(records.size());
    std::printf("%-8s %8zu %10.1f %10.1f %7.3f   (%5.3f-%5.3f) %5.3f %7.3f %7.3f  %4.1fx %s  [%d a batch]\n", name,
                records.size(), timing.bare * 1e3, timing.ours * 1e3, timing.ratio, timing.ratioLow, timing.ratioHigh,
                timing.cpuRatio, timing.bare * 1e3 / n, timing.ours * 1e3 / n, kTimeTarget, met ? "PASS" : "MISS",
                timing.perBatch);
    std::fflush(stdout);
    return timing;
}

void TimeFigures(const std::vector<ImageRecord>& records, int rounds, unsigned threads, Tally& tally)
{
    std::printf("\n1. time: gallery = the %zu thumbnails at %d through ThumbnailQueue (%u threads, one per core),\n"
                "   every position asked for, until idle; reference = each picture decoded once at full size on\n"
                "   one thread, its bytes read from the cache as the preview reads them. Medians of %d rounds,\n"
                "   ratio = median of the rounds' ratios (quartiles), cpu = the ratio in processor time;\n"
                "   a picture = the set's time over its pictures. Target: gallery <= %.1fx reference\n",
                records.size(), kGalleryBox, threads, rounds, kTimeTarget);
    std::printf("%-8s %8s %10s %10s %7s %15s %5s %7s %7s  %s\n", "set", "pictures", "ref ms", "gallery ms", "ratio",
                "(quartiles)", "cpu", "ref/pic", "gal/pic", "target");
    TimeRow("all", records, rounds, tally);
    const auto icons = TimeRow("icons", OfGroup(records, Group::Icon), rounds, tally);
    const auto photos = TimeRow("photos", OfGroup(records, Group::Photo), rounds, tally);
    if (icons.succeeded && photos.succeeded) {
        const double iconEach = icons.ours / static_cast<double>(OfGroup(records, Group::Icon).size());
        const double photoEach = photos.ours / static_cast<double>(OfGroup(records, Group::Photo).size());
        std::printf("   a photo's thumbnail takes %.2f ms, an icon's %.3f ms (%.0fx); a gallery of %zu photos "
                    "%.0f ms against one of as many icons %.0f ms\n",
                    photoEach * 1e3, iconEach * 1e3, photoEach / iconEach, records.size(),
                    photoEach * 1e3 * static_cast<double>(records.size()),
                    iconEach * 1e3 * static_cast<double>(records.size()));
    }
}

void MemoryFigures(const std::vector<ImageRecord>& records, const std::string& cache2, double largestPixels,
                   Tally& tally)
{
    const GalleryRun run = RunGallery(records);
    const double n = static_cast<double>(records.size());
    const double budget = n * kThumbnailBudget;
    const double held = static_cast<double>(run.Bytes());
    std::printf("\n2. memory (MiB)\n   thumbnails held: %d delivered, %d made, %d not of FitWithin's size\n",
                run.Delivered(), run.Made(), run.MisFitted());
    if (run.Made() != static_cast<int>(records.size()))
        std::printf("   not made:\n%s", run.Failures(10).c_str());
    const bool heldMet = run.Made() == static_cast<int>(records.size()) && held <= budget;
    tally.Count(heldMet);
    std::printf("   sum of Thumbnail::Bytes() %.2f against %zu x %d x %d x 4 = %.2f: %.2fx  %s\n", held / kMiB,
                records.size(), kGalleryBox, kGalleryBox, budget / kMiB, held / budget, heldMet ? "PASS" : "MISS");

    const double allowance = static_cast<double>(run.threads) * largestPixels * kBytesAPixel + kPeakSlack;
    const double limit = budget + allowance;
    std::printf("   peak growth of a gallery run; limit = %.2f + %u threads x %.1f MP x %.0f B + %.0f = %.2f\n",
                budget / kMiB, run.threads, largestPixels / 1e6, kBytesAPixel, kPeakSlack / kMiB, limit / kMiB);
    const std::string self = SelfPath();
    const picturesbench::PeakGrowth fresh = self.empty()
                                                ? picturesbench::PeakGrowth{false, false, 0, "cannot find this program"}
                                                : picturesbench::PeakGrowthOfProgram({self, "--peak", cache2});
    const picturesbench::PeakGrowth warm = picturesbench::PeakGrowthInChild(
        [&] { return RunGallery(records).Made() == static_cast<int>(records.size()); });
    if (!fresh.measured || !fresh.succeeded) {
        ++tally.skip;
        std::printf("   new process: SKIP: %s\n", fresh.measured ? "a thumbnail failed" : fresh.why.c_str());
    } else {
        const bool met = fresh.bytes <= limit;
        tally.Count(met);
        std::printf("   new process: %.2f, %.2fx the limit  %s\n", fresh.bytes / kMiB, fresh.bytes / limit,
                    met ? "PASS" : "MISS");
    }
    if (warm.measured)
        std::printf("   forked child of this process after its timings (shown, not judged): %.2f%s\n",
                    warm.bytes / kMiB, warm.succeeded ? "" : " (a thumbnail failed)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--peak")
        return MeasurePeak(argv[2]);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : kDefaultRounds;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("bench_gallery (%u cores, shared with other work; load average at the start %s)\n", cores,
                LoadText().c_str());
    bench::TempFolder temp;
    if (temp.Path().empty()) {
        std::fprintf(stderr, "bench_gallery: cannot create a temporary folder\n");
        return 1;
    }
    const std::string cache2 = temp.Path() + "/cache2";
    const auto made = bench::Clock::now();
    const GalleryCache cache = WriteGalleryCache(cache2);
    const double makeSeconds = bench::Seconds(bench::Clock::now() - made);
    if (!cache.written) {
        std::fprintf(stderr, "bench_gallery: cannot write the fixture cache\n");
        return 1;
    }
    const auto searched = bench::Clock::now();
    const std::vector<ImageRecord> records = SearchRecords(cache2, false);
    PrintFixture(cache, makeSeconds, records, bench::Seconds(bench::Clock::now() - searched));
    if (records.size() != static_cast<std::size_t>(kCachePictures)) {
        std::printf("the search did not list the fixture's %d pictures: nothing measured\n", kCachePictures);
        return 1;
    }
    for (const PictureKind kind : AllPictureKinds) {
        std::string why;
        if (!PictureDecoderLoaded(kind, &why))
            std::printf("  %s cannot be decoded here: %s\n", std::string(KindName(kind)).c_str(), why.c_str());
    }
    std::fflush(stdout);
    Tally tally;
    TimeFigures(records, rounds, cores, tally);
    MemoryFigures(records, cache2, cache.largestPixels, tally);
#ifdef GLINTROVE_BENCH_GUI
    const int window = WindowWaitFigure(records);
    if (window != 0)
        tally.Count(window > 0);
#endif
    std::printf("\nload average at the end %s\n%d PASS, %d MISS, %d SKIP: %s\n", LoadText().c_str(), tally.pass,
                tally.miss, tally.skip,
                tally.miss == 0 && tally.skip == 0 ? "all targets met" : "some targets missed or not measured");
    return 0;
}
