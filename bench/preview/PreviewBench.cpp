// Times the preview of a file, from opening it to the painted picture box,
// against a bare png_read_png of the same file with the same transforms, in
// the same run. Targets: at most 1.03x for large pictures, 1.05x for a small
// emoticon.
//
//   bench_preview [rounds]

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
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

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

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const fs::path dir = fs::temp_directory_path() / ("glintrove-bench-preview-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    struct Case {
        const char* name;
        const char* file;
        int width, height, channels;
        int rounds, perBatch;
        double target;
    };
    const Case cases[] = {
        {"1920x1080 RGB photo", "photo-1080p.png", 1920, 1080, 3, rounds * 2, 1, 1.03},
        {"4000x3000 RGB photo", "photo-12mp.png", 4000, 3000, 3, rounds, 1, 1.03},
        {"19x19 RGBA emoticon", "emoticon.png", 19, 19, 4, 10, 1000, 1.05},
    };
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
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    std::printf("%s\n", allMet ? "all targets met" : "some targets missed");
    return 0;
}
