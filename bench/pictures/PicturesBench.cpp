// The preview's decoders of the kinds beside PNG, each against its library's
// own bare decode of the same bytes in the same run (see BareDecoders.h for
// each reference). For every kind, JPEG (baseline and progressive), GIF, WebP
// (lossy and lossless), AVIF, SVG, ICO and BMP, a photo-sized picture
// (1920x1080; an icon at most 256x256, the largest its directory names) and
// an icon-sized one (48x48), made here from photo-like pixels:
//  1. time: DecodePicture(kind, bytes, canvas) against the bare decode, both
//     from the bytes in memory. Two warm-up decodes of each, then rounds
//     (31 unless told) of a batch of each side (the batch at least 50 ms),
//     the side going first alternating; the ratio is the median of the
//     rounds' ratios, printed with their quartiles and, as a check on a
//     shared machine, the same ratio in processor time. Target: at most
//     1.03x in time.
//  2. peak memory of the preview: in a forked child per picture, the peak
//     reset (/proc/self/clear_refs), VmHWM after DecodePicture less VmRSS
//     before it, against the picture's own size at 4 bytes a pixel; and the
//     same in a new process (see PeakMemory.h for why both). Target: in the
//     new process, which no earlier decode of this run has shaped, at most
//     1.2x that plus kMemoryAllowance (4 MiB, for the libraries' tables and
//     the first use of malloc's arenas); the forked child's figure is shown
//     and flagged when over, not judged: it depends on what this run did
//     before (malloc's raised thresholds, its freed heap made resident again
//     once given back). The bare decode's growth is printed beside it,
//     measured the same two ways.
//
//   bench_pictures [rounds [kind...]]   kinds as --kinds names them (jpeg, gif, webp,
//                                       avif, svg, ico, bmp); all when none is named
//   bench_pictures --write <folder>     the pictures only, kept in folder
//   bench_pictures --peak ours|bare <kind> <file> <small file>   (the fresh process of 2)

#include "BareDecoders.h"
#include "BenchSupport.h"
#include "DecodeTiming.h"
#include "HandMadeFiles.h"
#include "LibraryEncoders.h"
#include "PeakMemory.h"
#include "PhotoPixels.h"
#include "PicturePreview.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace picturesbench;

constexpr double kTimeTarget = 1.03;
constexpr double kMemoryTarget = 1.2;
constexpr double kMemoryAllowance = 4.0 * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kDefaultRounds = 31;
constexpr int kJpegQuality = 90;
constexpr float kWebpQuality = 80;
constexpr int kPhotoShapes = 300;  // of the SVG drawing
constexpr int kIconShapes = 30;
constexpr int kLargestIcon = 256;

enum class Maker { Jpeg, JpegProgressive, Gif, WebpLossy, WebpLossless, Avif, Svg, Ico, Bmp };

struct Sort {
    const char* name;
    PictureKind kind;
    Maker maker;
    const char* extension;
};

constexpr Sort kSorts[] = {
    {"JPEG", PictureKind::Jpeg, Maker::Jpeg, "jpg"},
    {"JPEG progressive", PictureKind::Jpeg, Maker::JpegProgressive, "jpg"},
    {"GIF", PictureKind::Gif, Maker::Gif, "gif"},
    {"WebP lossy", PictureKind::Webp, Maker::WebpLossy, "webp"},
    {"WebP lossless", PictureKind::Webp, Maker::WebpLossless, "webp"},
    {"AVIF", PictureKind::Avif, Maker::Avif, "avif"},
    {"SVG", PictureKind::Svg, Maker::Svg, "svg"},
    {"ICO", PictureKind::Ico, Maker::Ico, "ico"},
    {"BMP", PictureKind::Bmp, Maker::Bmp, "bmp"},
};

struct Picture {
    const Sort* sort = nullptr;
    int width = 0;
    int height = 0;
    std::string path;
    Bytes bytes;  // the file's, read back
    std::string problem;  // why there is no picture
};

// Reads a whole file; empty when it cannot.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Make(const Sort& sort, const Photo& photo, const std::string& folder, std::string* problem)
{
    switch (sort.maker) {
    case Maker::Jpeg: return EncodeJpeg(photo, kJpegQuality, false);
    case Maker::JpegProgressive: return EncodeJpeg(photo, kJpegQuality, true);
    case Maker::Gif: return EncodeGif(photo);
    case Maker::WebpLossy: return EncodeWebp(photo, kWebpQuality, false);
    case Maker::WebpLossless: return EncodeWebp(photo, 100, true);
    case Maker::Avif: {
        std::string how;
        Bytes bytes = EncodeAvif(photo, folder, &how);
        *problem = how;
        return bytes;
    }
    case Maker::Svg: return MakeSvg(photo.width, photo.height, photo.width > 100 ? kPhotoShapes : kIconShapes);
    case Maker::Ico: return MakeIco(photo);
    case Maker::Bmp: return MakeBmp(photo);
    }
    return {};
}

// Every picture of the kinds wanted, written to folder and read back.
std::vector<Picture> MakePictures(const std::string& folder, PictureKinds wanted)
{
    std::map<std::pair<int, int>, Photo> photos;
    std::vector<Picture> pictures;
    for (const Sort& sort : kSorts) {
        if (!wanted.Has(sort.kind))
            continue;
        for (const bool large : {true, false}) {
            Picture picture;
            picture.sort = &sort;
            picture.width = !large ? 48 : sort.maker == Maker::Ico ? kLargestIcon : 1920;
            picture.height = !large ? 48 : sort.maker == Maker::Ico ? kLargestIcon : 1080;
            auto found = photos.find({picture.width, picture.height});
            if (found == photos.end())
                found = photos.emplace(std::pair{picture.width, picture.height}, PhotoLike(picture.width, picture.height))
                            .first;
            std::string note;
            const Bytes made = Make(sort, found->second, folder, &note);
            if (sort.maker == Maker::Avif && large)
                std::printf("AVIF made with %s\n", note.c_str());
            picture.path = folder + "/" + std::to_string(picture.width) + "x" + std::to_string(picture.height) + "-" +
                           std::to_string(pictures.size()) + "." + sort.extension;
            std::ofstream(picture.path, std::ios::binary)
                .write(reinterpret_cast<const char*>(made.data()), static_cast<std::streamsize>(made.size()));
            picture.bytes = ReadFile(picture.path);
            if (made.empty() || picture.bytes != made)
                picture.problem = note.empty() ? "could not be made" : note;
            pictures.push_back(std::move(picture));
        }
    }
    return pictures;
}

// Mean difference of a sample between our canvas and the reference's
// picture; negative when their sizes differ.
double MeanDifference(PictureCanvas& canvas, const BarePicture& bare)
{
    if (canvas.Width() != bare.width || canvas.Height() != bare.height)
        return -1;
    double total = 0;
    for (int y = 0; y < bare.height; ++y) {
        const std::uint8_t* ours = canvas.Row(y);
        const std::uint8_t* theirs = bare.pixels + static_cast<std::size_t>(y) * bare.stride;
        for (int x = 0; x < bare.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int sample = theirs[x * bare.bytesPerPixel + (bare.redFirst ? 2 - c : c)];
                total += std::abs(ours[x * 3 + c] - sample);
            }
        }
    }
    return total / (3.0 * bare.width * bare.height);
}

std::string SizeText(const Picture& picture)
{
    return std::to_string(picture.width) + "x" + std::to_string(picture.height);
}

struct Tally {
    int pass = 0, miss = 0, skip = 0;
    void Count(bool met) { ++(met ? pass : miss); }
};

// Why our decoder cannot be measured on the picture; empty when it can.
std::string CannotMeasure(const Picture& picture)
{
    if (!picture.problem.empty())
        return "no picture: " + picture.problem;
    std::string why;
    if (!PictureDecoderLoaded(picture.sort->kind, &why))
        return "our decoder cannot load: " + why;
    PictureCanvas canvas;
    if (!DecodePicture(picture.sort->kind, picture.bytes, canvas))
        return "our decoder refused it (not finished yet?)";
    if (BareDecode(picture.sort->kind, picture.bytes).pixels == nullptr)
        return std::string("the reference failed: ") + BareName(picture.sort->kind);
    return {};
}

void TimeFigures(const std::vector<Picture>& pictures, int rounds, Tally& tally)
{
    std::printf("\n1. decode time, in this process, from the bytes in memory: ours = DecodePicture into a canvas,\n"
                "   bare = the library's own decode into a plain buffer; medians of %d rounds, batches of at\n"
                "   least %.0f ms, ratio = median of the rounds' ratios (quartiles in brackets); |d| = mean\n"
                "   difference of a sample between the two pictures; cpu = the ratio in processor time\n",
                rounds, kBatchSeconds * 1e3);
    std::printf("%-17s %-9s %9s %11s %11s %7s %15s %6s %5s %6s %5s\n", "kind", "size", "file KiB", "ours ms",
                "bare ms", "ratio", "(quartiles)", "target", "", "|d|", "cpu");
    for (const Picture& picture : pictures) {
        const PictureKind kind = picture.sort->kind;
        const std::string why = CannotMeasure(picture);
        if (!why.empty()) {
            ++tally.skip;
            std::printf("%-17s %-9s SKIP: %s\n", picture.sort->name, SizeText(picture).c_str(), why.c_str());
            std::fflush(stdout);
            continue;
        }
        PictureCanvas canvas;
        DecodePicture(kind, picture.bytes, canvas);
        const double difference = MeanDifference(canvas, BareDecode(kind, picture.bytes));
        const PairTiming timing = TimePair(
            [&] {
                PictureCanvas each;
                return DecodePicture(kind, picture.bytes, each);
            },
            [&] { return BareDecode(kind, picture.bytes).pixels != nullptr; }, rounds);
        if (!timing.succeeded) {
            ++tally.skip;
            std::printf("%-17s %-9s SKIP: a decode failed while timed\n", picture.sort->name,
                        SizeText(picture).c_str());
            continue;
        }
        const bool met = timing.ratio <= kTimeTarget;
        tally.Count(met);
        char differenceText[32];
        if (difference < 0)
            std::snprintf(differenceText, sizeof differenceText, "sizes differ");
        else
            std::snprintf(differenceText, sizeof differenceText, "%.2f", difference);
        std::printf("%-17s %-9s %9.1f %11.4f %11.4f %7.3f   (%5.3f-%5.3f) %5.2fx %-5s %6s %5.3f  [%d a batch]\n",
                    picture.sort->name, SizeText(picture).c_str(), picture.bytes.size() / 1024.0, timing.ours * 1e3,
                    timing.bare * 1e3, timing.ratio, timing.ratioLow, timing.ratioHigh, kTimeTarget,
                    met ? "PASS" : "MISS", differenceText, timing.cpuRatio, timing.perBatch);
        std::fflush(stdout);
    }
}

// The decode of one side, ours or the reference.
bool DecodeSide(bool ours, PictureKind kind, const Bytes& bytes)
{
    if (!ours)
        return BareDecode(kind, bytes).pixels != nullptr;
    PictureCanvas canvas;
    return DecodePicture(kind, bytes, canvas);
}

// The fresh process of figure 2: the side's library loaded and used once on
// the small picture (its first-use costs; too small a block to move malloc's
// thresholds), then the picture measured. Prints what PeakGrowthOfProgram reads.
int MeasureFresh(const std::string& side, const std::string& kindOption, const std::string& file,
                 const std::string& warmUp)
{
    const auto kinds = ParsePictureKinds(kindOption);
    const auto kind = std::find_if(std::begin(AllPictureKinds), std::end(AllPictureKinds),
                                   [&](PictureKind k) { return kinds && *kinds == PictureKinds::Of(k); });
    const bool ours = side == "ours";
    if (kind == std::end(AllPictureKinds) || (ours && !PictureDecoderLoaded(*kind)))
        return 1;
    const Bytes bytes = ReadFile(file), small = ReadFile(warmUp);
    if (!DecodeSide(ours, *kind, small))
        return 1;
    PrintPeakGrowth(PeakGrowthHere([&] { return DecodeSide(ours, *kind, bytes); }));
    return 0;
}

std::string SelfPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

void MemoryFigures(const std::vector<Picture>& pictures, Tally& tally)
{
    std::printf("\n2. peak memory of a decode: VmHWM after less VmRSS before (peak reset), in MiB; warm = in a\n"
                "   forked child of this process as its timings left malloc, fresh = in a new process after\n"
                "   one decode of the 48x48 picture (see PeakMemory.h); picture = width*height*4; ratio and\n"
                "   verdict of ours fresh (warm carries this run's history: shown, not judged);\n"
                "   target: ours <= %.1f x picture + %.0f MiB\n",
                kMemoryTarget, kMemoryAllowance / kMiB);
    std::printf("%-17s %-9s %8s %10s %10s %7s %10s %10s %8s\n", "kind", "size", "picture", "ours warm", "ours fresh",
                "ratio", "bare warm", "bare fresh", "limit");
    const std::string self = SelfPath();
    for (const Picture& picture : pictures) {
        const PictureKind kind = picture.sort->kind;
        std::string why = CannotMeasure(picture);
        const auto small = std::find_if(pictures.begin(), pictures.end(), [&](const Picture& other) {
            return other.sort == picture.sort && other.width <= 48 && other.problem.empty();
        });
        if (why.empty() && (small == pictures.end() || self.empty()))
            why = "no small picture of the kind to warm up with";
        if (!why.empty()) {
            ++tally.skip;
            std::printf("%-17s %-9s SKIP: %s\n", picture.sort->name, SizeText(picture).c_str(), why.c_str());
            continue;
        }
        const std::string option(KindOption(kind));
        PeakGrowth growth[4];  // ours warm, ours fresh, bare warm, bare fresh
        for (int side = 0; side < 2; ++side) {
            growth[side * 2] = PeakGrowthInChild([&] { return DecodeSide(side == 0, kind, picture.bytes); });
            growth[side * 2 + 1] =
                PeakGrowthOfProgram({self, "--peak", side == 0 ? "ours" : "bare", option, picture.path, small->path});
        }
        const auto failed = std::find_if(std::begin(growth), std::end(growth),
                                         [](const PeakGrowth& g) { return !g.measured || !g.succeeded; });
        if (failed != std::end(growth)) {
            ++tally.skip;
            std::printf("%-17s %-9s SKIP: %s\n", picture.sort->name, SizeText(picture).c_str(),
                        failed->measured ? "a decode failed" : failed->why.c_str());
            continue;
        }
        const double own = 4.0 * picture.width * picture.height;
        const double limit = kMemoryTarget * own + kMemoryAllowance;
        const bool met = growth[1].bytes <= limit;
        const bool warmMet = growth[0].bytes <= limit;
        tally.Count(met);
        std::printf("%-17s %-9s %8.3f %10.3f %10.3f %6.2fx %10.3f %10.3f %8.3f %s%s\n", picture.sort->name,
                    SizeText(picture).c_str(), own / kMiB, growth[0].bytes / kMiB, growth[1].bytes / kMiB,
                    growth[1].bytes / own, growth[2].bytes / kMiB, growth[3].bytes / kMiB, limit / kMiB,
                    met ? "PASS" : "MISS", warmMet ? "" : "  (warm: over)");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--peak")
        return MeasureFresh(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 3 && std::string(argv[1]) == "--write")
        return MakePictures(argv[2], PictureKinds::All()).empty() ? 1 : 0;
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : kDefaultRounds;
    PictureKinds wanted = argc > 2 ? PictureKinds() : PictureKinds::All();
    for (int i = 2; i < argc; ++i) {
        const auto named = ParsePictureKinds(argv[i]);
        if (!named) {
            std::fprintf(stderr, "usage: bench_pictures [rounds [kind...]]; kinds: %s\n", KnownKindOptions().c_str());
            return 2;
        }
        wanted = PictureKinds::FromMask(wanted.Mask() | named->Mask());
    }
    bench::TempFolder temp;
    if (temp.Path().empty()) {
        std::fprintf(stderr, "bench_pictures: cannot create a temporary folder\n");
        return 1;
    }
    std::printf("bench_pictures (machine note: the processors may be shared with other work)\nreferences:\n");
    for (const PictureKind kind : {PictureKind::Jpeg, PictureKind::Gif, PictureKind::Webp, PictureKind::Avif,
                                   PictureKind::Svg, PictureKind::Ico, PictureKind::Bmp})
        std::printf("  %-5s %s\n", std::string(KindName(kind)).c_str(), BareName(kind));
    std::fflush(stdout);
    const std::vector<Picture> pictures = MakePictures(temp.Path(), wanted);
    Tally tally;
    TimeFigures(pictures, rounds, tally);
    MemoryFigures(pictures, tally);
    std::printf("\n%d PASS, %d MISS, %d SKIP: %s\n", tally.pass, tally.miss, tally.skip,
                tally.miss == 0 && tally.skip == 0 ? "all targets met" : "some targets missed or not measured");
    return 0;
}
