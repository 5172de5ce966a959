// The preview's decoders of the kinds beside PNG, each against its library's
// own bare decode of the same bytes in the same run (see BareDecoders.h for
// each reference). For every kind, JPEG (baseline and progressive), GIF, WebP
// (lossy and lossless), AVIF, SVG, ICO and BMP, a photo-sized picture
// (1920x1080; an icon at most 256x256, the largest its directory names) and
// an icon-sized one (48x48), made here from photo-like pixels:
//  1. time: DecodePicture(kind, bytes, canvas) against the bare decode, both
//     from the bytes in memory. Two warm-up decodes of each, then rounds
//     (21 unless told) of a batch of each side (the batch at least 20 ms),
//     the side going first alternating; the ratio is the median of the
//     rounds' ratios, printed with their quartiles. Target: at most 1.03x.
//  2. peak memory of the preview: in a forked child per picture, the peak
//     reset (/proc/self/clear_refs), VmHWM after DecodePicture less VmRSS
//     before it, against the picture's own size at 4 bytes a pixel. Target:
//     at most 1.2x that plus kMemoryAllowance (4 MiB, for the libraries'
//     tables, threads' stacks and the first use of malloc's arenas). The
//     bare decode's growth is printed beside it, measured the same way.
//
//   bench_pictures [rounds [kind...]]   kinds as --kinds names them (jpeg, gif, webp,
//                                       avif, svg, ico, bmp); all when none is named
//   bench_pictures --write <folder>     the pictures only, kept in folder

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
constexpr int kDefaultRounds = 21;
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
    Bytes bytes;  // the file's, read back
    std::string problem;  // why there is no picture
};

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
            const std::string path = folder + "/" + std::to_string(picture.width) + "x" +
                                     std::to_string(picture.height) + "-" + std::to_string(pictures.size()) + "." +
                                     sort.extension;
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(made.data()),
                                                        static_cast<std::streamsize>(made.size()));
            std::ifstream in(path, std::ios::binary);
            picture.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
                "   difference of a sample between the two pictures\n",
                rounds, kBatchSeconds * 1e3);
    std::printf("%-17s %-9s %9s %11s %11s %7s %15s %6s %5s %6s\n", "kind", "size", "file KiB", "ours ms", "bare ms",
                "ratio", "(quartiles)", "target", "", "|d|");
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
        std::printf("%-17s %-9s %9.1f %11.4f %11.4f %7.3f   (%5.3f-%5.3f) %5.2fx %-5s %6s  [%d a batch]\n",
                    picture.sort->name, SizeText(picture).c_str(), picture.bytes.size() / 1024.0, timing.ours * 1e3,
                    timing.bare * 1e3, timing.ratio, timing.ratioLow, timing.ratioHigh, kTimeTarget,
                    met ? "PASS" : "MISS", differenceText, timing.perBatch);
        std::fflush(stdout);
    }
}

void MemoryFigures(const std::vector<Picture>& pictures, Tally& tally)
{
    std::printf("\n2. peak memory of a decode, forked child per picture: VmHWM after less VmRSS before (peak reset);\n"
                "   picture = width*height*4; target: ours <= %.1f x picture + %.0f MiB\n",
                kMemoryTarget, kMemoryAllowance / kMiB);
    std::printf("%-17s %-9s %11s %11s %8s %11s %11s %6s\n", "kind", "size", "picture MiB", "ours MiB", "ratio",
                "bare MiB", "limit MiB", "");
    for (const Picture& picture : pictures) {
        const PictureKind kind = picture.sort->kind;
        const std::string why = CannotMeasure(picture);
        if (!why.empty()) {
            ++tally.skip;
            std::printf("%-17s %-9s SKIP: %s\n", picture.sort->name, SizeText(picture).c_str(), why.c_str());
            continue;
        }
        const PeakGrowth ours = PeakGrowthOf([&] {
            PictureCanvas canvas;
            return DecodePicture(kind, picture.bytes, canvas);
        });
        const PeakGrowth bare = PeakGrowthOf([&] { return BareDecode(kind, picture.bytes).pixels != nullptr; });
        if (!ours.measured || !ours.succeeded || !bare.measured || !bare.succeeded) {
            ++tally.skip;
            std::printf("%-17s %-9s SKIP: %s\n", picture.sort->name, SizeText(picture).c_str(),
                        !ours.measured ? ours.why.c_str() : !bare.measured ? bare.why.c_str() : "a decode failed");
            continue;
        }
        const double own = 4.0 * picture.width * picture.height;
        const double limit = kMemoryTarget * own + kMemoryAllowance;
        const bool met = ours.bytes <= limit;
        tally.Count(met);
        std::printf("%-17s %-9s %11.3f %11.3f %7.2fx %11.3f %11.3f %s\n", picture.sort->name,
                    SizeText(picture).c_str(), own / kMiB, ours.bytes / kMiB, ours.bytes / own, bare.bytes / kMiB,
                    limit / kMiB, met ? "PASS" : "MISS");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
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
