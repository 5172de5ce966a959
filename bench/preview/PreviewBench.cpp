// The preview of a file, from opening it to the painted picture box, against
// a bare png_read_png of the same file with the same transforms, in the same
// run:
//  - time: at most 1.02x at 1080p and 12 MP, 1.05x for a small emoticon;
//  - instructions, when valgrind is installed: each side runs under callgrind
//    once with one decode and once with three, and the difference (two
//    steady-state decodes, without start-up and first-use costs) is
//    compared: at most 1.02x at 1080p and 12 MP;
//  - peak memory of `glintrove-cli preview` on a 50-megapixel picture (the
//    child's ru_maxrss, as /usr/bin/time -v reports it): at most 6.5 bytes a
//    pixel.
//
//   bench_preview [rounds]                 all of it
//   bench_preview --decode bare|preview <file> <count>   (used under callgrind)
//   bench_preview --write-photo <file> <width> <height>  (the fixtures)

#include "BenchSupport.h"
#include "PictureBox.h"
#include "PngFixture.h"
#include "modPNG.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// A picture with the statistics of a photo: smooth shading, edges and some
// grain, so that it compresses and filters like one (about half its raw size).
// With four channels, a round emoticon on a clear ground.
pngfixture::Image PhotoLike(int width, int height, int channels)
{
    pngfixture::Image image;
    image.width = width;
    image.height = height;
    image.colorType = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    image.samples.resize(static_cast<std::size_t>(width) * height * channels);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>((noise >> 24) % 9) - 4;
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const double shade = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v) * std::cos(4.0 * v - 2.0 * u);
            const bool edge = ((x / 97) + (y / 61)) % 5 == 0;
            std::uint16_t* p = &image.samples[(static_cast<std::size_t>(y) * width + x) * channels];
            const int base[3] = {static_cast<int>(200 * shade) + (edge ? 40 : 0), static_cast<int>(160 * v + 60 * shade),
                                 static_cast<int>(180 * u * shade) + (edge ? 0 : 30)};
            for (int c = 0; c < 3 && c < channels; ++c)
                p[c] = static_cast<std::uint16_t>(std::clamp(base[c] + grain, 0, 255));
            if (channels == 4) {
                // A round emoticon: opaque inside, soft rim, clear outside.
                const double dx = x - (width - 1) / 2.0, dy = y - (height - 1) / 2.0;
                const double r = std::sqrt(dx * dx + dy * dy) / (width / 2.0);
                p[3] = static_cast<std::uint16_t>(std::clamp(255.0 * (1.1 - r) * 5.0, 0.0, 255.0));
            }
        }
    }
    return image;
}

// libpng's errors longjmp into ReadWhole, so nothing with a destructor lives
// in its frame.
bool ReadWhole(std::FILE* file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info, modPNG::PreviewTransforms, nullptr);
    const bool ok = png_get_rows(png, info) != nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// The reference: open, png_read_png with the preview's transforms, release.
bool BareDecode(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    const bool ok = ReadWhole(file);
    std::fclose(file);
    return ok;
}

using bench::Median;

struct Result {
    double bare;
    double preview;
};

// Alternates batches of both so that drift of the machine hits them alike;
// the figures are medians of the per-decode time of each batch.
Result Measure(const std::string& path, platform::PictureBox& box, int rounds, int perBatch)
{
    std::vector<double> bare, preview;
    const auto time = [&](auto&& work) {
        const auto start = Clock::now();
        for (int i = 0; i < perBatch; ++i) {
            if (!work()) {
                std::fprintf(stderr, "bench_preview: cannot decode %s\n", path.c_str());
                std::exit(1);
            }
        }
        return std::chrono::duration<double>(Clock::now() - start).count() / perBatch;
    };
    // One warm-up of each: page cache, allocator, box size.
    time([&] { return BareDecode(path.c_str()); });
    time([&] { return modPNG::LoadPngPreview(path, box); });
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(time([&] { return BareDecode(path.c_str()); }));
        preview.push_back(time([&] { return modPNG::LoadPngPreview(path, box); }));
    }
    return {Median(bare), Median(preview)};
}

bool RunWhole(const std::vector<std::string>& args) { return bench::RunWhole(args).succeeded; }

// Instructions of `count` decodes of the file by one side, in a child run
// under callgrind; -1 on failure.
double CallgrindInstructions(const std::string& self, const std::string& side, const std::string& file, int count,
                             const std::string& outFile)
{
    if (!RunWhole({"valgrind", "--tool=callgrind", "--callgrind-out-file=" + outFile, self, "--decode", side, file,
                   std::to_string(count)}))
        return -1;
    std::FILE* in = std::fopen(outFile.c_str(), "r");
    if (!in)
        return -1;
    char line[256];
    double total = -1;
    while (std::fgets(line, sizeof line, in)) {
        if (std::strncmp(line, "totals:", 7) == 0 || (total < 0 && std::strncmp(line, "summary:", 8) == 0))
            total = std::strtod(std::strchr(line, ':') + 1, nullptr);
    }
    std::fclose(in);
    return total;
}

// Instructions of two steady-state decodes: three decodes less one.
double SteadyInstructions(const std::string& self, const std::string& side, const std::string& file,
                          const std::string& outFile)
{
    const double one = CallgrindInstructions(self, side, file, 1, outFile);
    const double three = CallgrindInstructions(self, side, file, 3, outFile);
    return one < 0 || three < 0 ? -1 : three - one;
}

bool HaveValgrind() { return RunWhole({"valgrind", "--version"}); }

std::string SelfPath()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

// The child under callgrind: `count` decodes of one side.
int DecodeTimes(const std::string& side, const std::string& file, int count)
{
    platform::PictureBox box;
    for (int i = 0; i < count; ++i) {
        const bool ok = side == "bare" ? BareDecode(file.c_str()) : modPNG::LoadPngPreview(file, box);
        if (!ok)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--decode") == 0)
        return DecodeTimes(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "--write-photo") == 0) {
        std::string error;
        if (pngfixture::WriteImage(argv[2], PhotoLike(std::atoi(argv[3]), std::atoi(argv[4]), 3), &error))
            return 0;
        std::fprintf(stderr, "bench_preview: %s\n", error.c_str());
        return 1;
    }
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const fs::path dir = fs::temp_directory_path() / ("glintrove-bench-preview-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    struct Case {
        const char* name;
        const char* file;
        int width, height, channels;
        int rounds, perBatch;
        double target;
        bool callgrind;
    };
    const Case cases[] = {
        {"1920x1080 RGB photo", "photo-1080p.png", 1920, 1080, 3, rounds * 2, 1, 1.02, true},
        {"4000x3000 RGB photo", "photo-12mp.png", 4000, 3000, 3, rounds, 1, 1.02, true},
        {"19x19 RGBA emoticon", "emoticon.png", 19, 19, 4, 10, 1000, 1.05, false},
    };
    const std::string self = SelfPath();
    const bool callgrind = HaveValgrind() && !self.empty();
    std::vector<std::string> instructionLines;
    platform::PictureBox box;
    bool allMet = true;
    std::printf("%-22s %14s %14s %8s %8s\n", "image", "bare png_read", "preview", "ratio", "target");
    for (const Case& c : cases) {
        const std::string path = (dir / c.file).string();
        std::string error;
        if (!pngfixture::WriteImage(path, PhotoLike(c.width, c.height, c.channels), &error)) {
            std::fprintf(stderr, "bench_preview: %s\n", error.c_str());
            return 1;
        }
        const Result r = Measure(path, box, c.rounds, c.perBatch);
        const double ratio = r.preview / r.bare;
        allMet = allMet && ratio <= c.target;
        const bool micro = r.bare < 1e-3;
        std::printf("%-22s %11.3f %s %11.3f %s %8.3f %8.2f%s\n", c.name, r.bare * (micro ? 1e6 : 1e3),
                    micro ? "us" : "ms", r.preview * (micro ? 1e6 : 1e3), micro ? "us" : "ms", ratio, c.target,
                    ratio <= c.target ? "" : "  (over)");
        std::fflush(stdout);
        if (callgrind && c.callgrind) {
            const std::string out = (dir / "callgrind.out").string();
            const double bareIr = SteadyInstructions(self, "bare", path, out);
            const double previewIr = SteadyInstructions(self, "preview", path, out);
            if (bareIr <= 0 || previewIr <= 0) {
                std::fprintf(stderr, "bench_preview: callgrind failed on %s\n", path.c_str());
                return 1;
            }
            const double irRatio = previewIr / bareIr;
            allMet = allMet && irRatio <= c.target;
            char line[160];
            std::snprintf(line, sizeof line, "%-22s %11.1f M  %11.1f M  %8.4f %8.2f%s", c.name, bareIr / 2e6,
                          previewIr / 2e6, irRatio, c.target, irRatio <= c.target ? "" : "  (over)");
            instructionLines.push_back(line);
        }
    }
    if (callgrind) {
        std::printf("\ninstructions a decode, steady state (callgrind)\n%-22s %13s %13s %8s %8s\n", "image",
                    "bare png_read", "preview", "ratio", "target");
        for (const std::string& line : instructionLines)
            std::printf("%s\n", line.c_str());
    } else {
        std::printf("\ninstructions: valgrind not found, not measured\n");
    }

    // Peak memory of the command-line preview of a 50-megapixel picture, as
    // /usr/bin/time -v reports it. (The picture is made by a child process,
    // and the tool is started through time(1), which forks from its own small
    // process: a child spawned straight from this one would be charged with
    // this process's peak, which it shares until exec.)
    if (::access("/usr/bin/time", X_OK) == 0 && !self.empty()) {
        const int width = 8660, height = 5774;
        const std::string path = (dir / "photo-50mp.png").string();
        const std::string report = (dir / "time.txt").string();
        if (!RunWhole({self, "--write-photo", path, std::to_string(width), std::to_string(height)}) ||
            !RunWhole({"/usr/bin/time", "-f", "%M", "-o", report, GLINTROVE_CLI, "preview", path,
                       (dir / "photo-50mp.bmp").string()})) {
            std::fprintf(stderr, "bench_preview: glintrove-cli preview of a 50 MP picture failed\n");
            return 1;
        }
        long peakKiB = 0;
        if (std::FILE* in = std::fopen(report.c_str(), "r")) {
            if (std::fscanf(in, "%ld", &peakKiB) != 1)
                peakKiB = 0;
            std::fclose(in);
        }
        const double pixels = double(width) * height;
        const double perPixel = double(peakKiB) * 1024.0 / pixels;
        allMet = allMet && peakKiB > 0 && perPixel <= 6.5;
        std::printf("\nglintrove-cli preview of %dx%d (%.1f MP): peak %ld KiB, %.2f bytes a pixel (target <= 6.50)%s\n",
                    width, height, pixels / 1e6, peakKiB, perPixel, perPixel <= 6.5 ? "" : "  (over)");
    } else {
        std::printf("\npeak memory: /usr/bin/time not found, not measured\n");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    std::printf("%s\n", allMet ? "all targets met" : "some targets missed");
    return 0;
}
