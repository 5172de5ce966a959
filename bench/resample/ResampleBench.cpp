// Resample speed against Qt's smooth scaling of the same picture and against
// the pixel-by-pixel loop of the same arithmetic, measured in one run on one
// thread. Exits with 1 when Resample's bytes differ from that loop's.
//
// Targets: the downscale at most 1.0 x Qt's time; both directions at most
// 0.35 x the loop's time.

#include "Interpolation.h"
#include "cDIBSection.h"

#include <QImage>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    std::int32_t width, height, newWidth, newHeight;
    double qtTarget; // 0 for none
    double loopTarget;
};

// A photograph's traits: smooth gradients, fine texture, hard edges and
// sensor noise, deterministic.
void PaintPhotoLike(cDIBSection& dib)
{
    std::uint32_t noise = 12345;
    const std::int32_t w = dib.Width(), h = dib.Height();
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = dib.DIBSectionBitsPtr() + static_cast<std::ptrdiff_t>(y) * dib.BytesPerScanLine();
        for (std::int32_t x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
            const bool edge = ((x / 97) + (y / 61)) % 5 == 0;
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                double level = 70 + 90 * u * (c + 1) / 3 + 60 * v + 25 * std::sin(x * 0.05 + c) * std::cos(y * 0.03);
                level += edge ? 60 : 0;
                level += static_cast<double>(noise >> 28) - 8;
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
            }
        }
    }
}

QImage ToRgb32(const cDIBSection& dib)
{
    QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (std::int32_t y = 0; y < dib.Height(); ++y) {
        const std::uint8_t* row =
            dib.DIBSectionBitsPtr() + static_cast<std::ptrdiff_t>(dib.Height() - 1 - y) * dib.BytesPerScanLine();
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::int32_t x = 0; x < dib.Width(); ++x)
            out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    return image;
}

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timing {
    std::vector<double> wallMs;
    double cpuMs = 0; // summed over every thread of the process
    double Median() const
    {
        std::vector<double> sorted = wallMs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    void Measure(const std::function<void()>& work)
    {
        const double cpu = ProcessSeconds();
        const auto start = Clock::now();
        work();
        wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpuMs += (ProcessSeconds() - cpu) * 1e3;
    }
};

bool RunCase(const Case& c, int rounds)
{
    cDIBSection source;
    if (!source.Create(c.width, c.height)) {
        std::printf("%s: cannot make a %d x %d bitmap\n", c.name, c.width, c.height);
        return false;
    }
    PaintPhotoLike(source);
    const QImage qtSource = ToRgb32(source);
    const std::int32_t stride = (c.newWidth * 3 + 3) & ~3;
    std::vector<std::uint8_t> loopResult(static_cast<std::size_t>(stride) * static_cast<std::size_t>(c.newHeight));
    const picture::SourcePixels in{source.DIBSectionBitsPtr(), source.BytesPerScanLine(), c.width, c.height};
    const picture::DestinationPixels out{loopResult.data(), stride, c.newWidth, c.newHeight};

    Timing ours, qt, loop;
    std::unique_ptr<cDIBSection> resampled;
    QImage scaled;
    // Rounds interleave the three so that a busy machine slows all alike.
    // The previous round's results are released outside the timed parts.
    for (int round = 0; round < rounds; ++round) {
        resampled.reset();
        scaled = QImage();
        ours.Measure([&] { resampled = source.Resample(c.newHeight, c.newWidth); });
        qt.Measure([&] {
            scaled = qtSource.scaled(c.newWidth, c.newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        });
        loop.Measure([&] { picture::InterpolateBilinear(in, out, picture::InterpolationKernel::Reference); });
    }

    bool identical = resampled != nullptr && resampled->BytesPerScanLine() == stride;
    for (std::int32_t y = 0; identical && y < c.newHeight; ++y)
        identical = std::memcmp(resampled->DIBSectionBitsPtr() + static_cast<std::ptrdiff_t>(y) * stride,
                                loopResult.data() + static_cast<std::ptrdiff_t>(y) * stride,
                                static_cast<std::size_t>(c.newWidth) * 3) == 0;

    const double oursMs = ours.Median(), qtMs = qt.Median(), loopMs = loop.Median();
    double qtWall = 0;
    for (const double ms : qt.wallMs)
        qtWall += ms;
    std::printf("%s: %d x %d -> %d x %d, median of %d rounds\n", c.name, c.width, c.height, c.newWidth,
                c.newHeight, rounds);
    std::printf("  Resample               %9.2f ms\n", oursMs);
    std::printf("  QImage smooth scaling  %9.2f ms   Resample / Qt   = %.2f", qtMs, oursMs / qtMs);
    if (c.qtTarget > 0)
        std::printf("  (target <= %.2f: %s)", c.qtTarget, oursMs / qtMs <= c.qtTarget ? "met" : "MISSED");
    // Qt's scaling runs on one thread here; CPU time well above wall time
    // would mean it did not.
    std::printf("\n  %*s Qt CPU / wall time = %.2f\n", 33, "", qt.cpuMs / qtWall);
    std::printf("  pixel-by-pixel loop    %9.2f ms   Resample / loop = %.2f  (target <= %.2f: %s)\n", loopMs,
                oursMs / loopMs, c.loopTarget, oursMs / loopMs <= c.loopTarget ? "met" : "MISSED");
    std::printf("  bytes identical to the loop: %s\n\n", identical ? "yes" : "NO");
    return identical;
}

int Run(int rounds)
{
    const Case cases[] = {
        {"downscale", 4000, 3000, 1000, 750, 1.0, 0.35},
        {"upscale", 960, 540, 1920, 1080, 0.0, 0.35},
    };
    std::printf("kernel: %s\n\n",
                picture::FastestKernel() == picture::InterpolationKernel::Avx2 ? "AVX2" : "scalar");
    bool identical = true;
    for (const Case& c : cases)
        identical = RunCase(c, rounds) && identical;
    return identical ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // Qt spreads a large smooth scaling over its global thread pool, except
    // when it is called from one of that pool's threads: run everything on
    // one of them, so that every contender has one thread.
    int status = 1;
    QThreadPool::globalInstance()->start([&] { status = Run(rounds); });
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
