#include "Interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLINTROVE_X86_KERNELS 1
#endif

// Every kernel must give the reference's bytes, so the blends are written as
// one multiply per weight and one add, in double. This file is built with
// floating-point contraction off: a fused multiply-add would round once
// instead of twice and change halfway cases.

namespace picture {
namespace {

constexpr int Channels = 3;

bool Usable(const std::uint8_t* bits, std::int32_t stride, std::int32_t width, std::int32_t height)
{
    return bits != nullptr && width > 0 && height > 0 &&
           static_cast<std::int64_t>(width) * Channels <= static_cast<std::int64_t>(stride);
}

// Source step per destination pixel: the quotient in double, kept as float.
float StepOf(std::int32_t sourceSize, std::int32_t destinationSize)
{
    return static_cast<float>(static_cast<double>(sourceSize - 1) / static_cast<double>(destinationSize));
}

struct Sample {
    std::int32_t first;  // source pixel or row with weight 1 - fraction
    std::int32_t second; // its neighbour, with weight fraction
    float fraction;
};

Sample SampleAt(float step, std::int32_t index, std::int32_t sourceSize)
{
    const float position = static_cast<float>(static_cast<double>(step) * static_cast<double>(index));
    // Never negative, so truncation is rounding down.
    const auto whole = static_cast<std::int32_t>(position);
    const auto fraction = static_cast<float>(static_cast<double>(position) - static_cast<double>(whole));
    // The position stays below sourceSize - 1 for every size a bitmap can
    // have, except that float rounding may land exactly on it for very wide
    // destinations; and a one-pixel source has no neighbour at all. Clamping
    // keeps both reads inside the source and changes no in-range result.
    const std::int32_t first = std::min(whole, sourceSize - 1);
    return {first, std::min(first + 1, sourceSize - 1), fraction};
}

inline double Blend(double a, double b, double oneMinusWeight, double weight)
{
    return oneMinusWeight * a + weight * b;
}

// Round to nearest, halfway to even: the default rounding mode, which this
// program never changes.
inline double RoundHalfEven(double value) { return std::nearbyint(value); }

inline std::uint8_t ClampToByte(double rounded)
{
    return static_cast<std::uint8_t>(std::clamp(rounded, 0.0, 255.0));
}

void InterpolateReference(const SourcePixels& source, const DestinationPixels& destination)
{
    const float xScale = StepOf(source.width, destination.width);
    const float yScale = StepOf(source.height, destination.height);
    for (std::int32_t y = 0; y < destination.height; ++y) {
        const Sample row = SampleAt(yScale, y, source.height);
        const double fy = row.fraction;
        const std::uint8_t* lower = source.bits + static_cast<std::ptrdiff_t>(row.first) * source.stride;
        const std::uint8_t* upper = source.bits + static_cast<std::ptrdiff_t>(row.second) * source.stride;
        std::uint8_t* out = destination.bits + static_cast<std::ptrdiff_t>(y) * destination.stride;
        for (std::int32_t x = 0; x < destination.width; ++x) {
            const Sample column = SampleAt(xScale, x, source.width);
            const double fx = column.fraction;
            for (int c = 0; c < Channels; ++c) {
                const std::ptrdiff_t l = static_cast<std::ptrdiff_t>(column.first) * Channels + c;
                const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(column.second) * Channels + c;
                const auto left = static_cast<std::int32_t>(RoundHalfEven(Blend(lower[l], upper[l], 1.0 - fy, fy)));
                const auto right = static_cast<std::int32_t>(RoundHalfEven(Blend(lower[r], upper[r], 1.0 - fy, fy)));
                const auto value = static_cast<std::int32_t>(RoundHalfEven(Blend(left, right, 1.0 - fx, fx)));
                out[3 * x + c] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
            }
        }
    }
}

// What every destination column reads, worked out once per call.
struct ColumnPlan {
    std::vector<std::int32_t> left;        // byte offset of the first source pixel
    std::vector<std::int32_t> right;       // byte offset of its neighbour
    std::vector<double> leftWeight;        // 1 - fx
    std::vector<double> rightWeight;       // fx
    std::vector<std::int32_t> usedPixels;  // source pixels that some column reads, ascending
};

ColumnPlan PlanColumns(std::int32_t sourceWidth, std::int32_t destinationWidth)
{
    ColumnPlan plan;
    const auto n = static_cast<std::size_t>(destinationWidth);
    plan.left.resize(n);
    plan.right.resize(n);
    plan.leftWeight.resize(n);
    plan.rightWeight.resize(n);
    std::vector<bool> used(static_cast<std::size_t>(sourceWidth), false);
    const float xScale = StepOf(sourceWidth, destinationWidth);
    for (std::size_t x = 0; x < n; ++x) {
        const Sample column = SampleAt(xScale, static_cast<std::int32_t>(x), sourceWidth);
        plan.left[x] = column.first * Channels;
        plan.right[x] = column.second * Channels;
        plan.rightWeight[x] = column.fraction;
        plan.leftWeight[x] = 1.0 - static_cast<double>(column.fraction);
        used[static_cast<std::size_t>(column.first)] = true;
        used[static_cast<std::size_t>(column.second)] = true;
    }
    for (std::int32_t p = 0; p < sourceWidth; ++p)
        if (used[static_cast<std::size_t>(p)])
            plan.usedPixels.push_back(p);
    return plan;
}

// blended holds one source row pair blended and rounded, per byte of the
// source row; it is sized with room for the wide kernel's four-lane reads.
void InterpolateScalar(const SourcePixels& source, const DestinationPixels& destination, const ColumnPlan& plan,
                       double* blended)
{
    const float yScale = StepOf(source.height, destination.height);
    for (std::int32_t y = 0; y < destination.height; ++y) {
        const Sample row = SampleAt(yScale, y, source.height);
        const double fy = row.fraction;
        const double gy = 1.0 - fy;
        const std::uint8_t* lower = source.bits + static_cast<std::ptrdiff_t>(row.first) * source.stride;
        const std::uint8_t* upper = source.bits + static_cast<std::ptrdiff_t>(row.second) * source.stride;
        for (const std::int32_t p : plan.usedPixels) {
            const std::int32_t b = p * Channels;
            for (int c = 0; c < Channels; ++c)
                blended[b + c] = RoundHalfEven(Blend(lower[b + c], upper[b + c], gy, fy));
        }
        std::uint8_t* out = destination.bits + static_cast<std::ptrdiff_t>(y) * destination.stride;
        for (std::int32_t x = 0; x < destination.width; ++x) {
            const double* l = blended + plan.left[static_cast<std::size_t>(x)];
            const double* r = blended + plan.right[static_cast<std::size_t>(x)];
            const double gx = plan.leftWeight[static_cast<std::size_t>(x)];
            const double fx = plan.rightWeight[static_cast<std::size_t>(x)];
            for (int c = 0; c < Channels; ++c)
                out[3 * x + c] = ClampToByte(RoundHalfEven(Blend(l[c], r[c], gx, fx)));
        }
    }
}

#ifdef GLINTROVE_X86_KERNELS
#define GLINTROVE_AVX2 __attribute__((target("avx2")))

// Blends eight bytes of two source rows: gy * a + fy * b, rounded halfway to
// even, stored as eight doubles.
GLINTROVE_AVX2 inline void BlendRowsAvx2(const std::uint8_t* lower, const std::uint8_t* upper, __m256d gy,
                                          __m256d fy, double* out)
{
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper));
    const __m256d a0 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(a));
    const __m256d a1 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(a, 4)));
    const __m256d b0 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(b));
    const __m256d b1 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(b, 4)));
    constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m256d v0 = _mm256_add_pd(_mm256_mul_pd(gy, a0), _mm256_mul_pd(fy, b0));
    const __m256d v1 = _mm256_add_pd(_mm256_mul_pd(gy, a1), _mm256_mul_pd(fy, b1));
    _mm256_storeu_pd(out, _mm256_round_pd(v0, nearest));
    _mm256_storeu_pd(out + 4, _mm256_round_pd(v1, nearest));
}

// Bytes j to j + 7 of the row pair into blended[j..j + 7]. Near the row's
// end they go through a copy, so that no read passes its last byte; the lanes
// past it blend zeros into the buffer's padding.
GLINTROVE_AVX2 inline void BlendRowBytesAvx2(const std::uint8_t* lower, const std::uint8_t* upper, std::int32_t j,
                                             std::int32_t rowBytes, __m256d gy, __m256d fy, double* blended)
{
    if (j + 8 <= rowBytes) {
        BlendRowsAvx2(lower + j, upper + j, gy, fy, blended + j);
        return;
    }
    const auto rest = static_cast<std::size_t>(rowBytes - j);
    std::uint8_t a[8] = {}, b[8] = {};
    std::memcpy(a, lower + j, rest);
    std::memcpy(b, upper + j, rest);
    BlendRowsAvx2(a, b, gy, fy, blended + j);
}

// One destination pixel from the blended row: lanes blue, green, red and a
// spare (the next pixel's blue, or the buffer's zero padding). Gives the
// three bytes, clamped, in the low 24 bits.
GLINTROVE_AVX2 inline std::uint32_t BlendColumnsAvx2(const double* blended, const ColumnPlan& plan, std::size_t x)
{
    const __m256d l = _mm256_loadu_pd(blended + plan.left[x]);
    const __m256d r = _mm256_loadu_pd(blended + plan.right[x]);
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_broadcast_sd(&plan.leftWeight[x]), l),
                                    _mm256_mul_pd(_mm256_broadcast_sd(&plan.rightWeight[x]), r));
    const __m128i whole = _mm256_cvtpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    // Signed saturation to 16 bits, then unsigned to 8: a clamp to 0..255.
    const __m128i words = _mm_packs_epi32(whole, whole);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

GLINTROVE_AVX2 void InterpolateAvx2(const SourcePixels& source, const DestinationPixels& destination,
                                    const ColumnPlan& plan, double* blended)
{
    const std::int32_t rowBytes = source.width * Channels;
    const float yScale = StepOf(source.height, destination.height);
    const std::int32_t lastX = destination.width - 1;
    // A strong downscale reads few of a row's bytes: blend just the window
    // each column reads when that takes fewer steps than the whole row.
    const bool windowed = static_cast<std::int64_t>(destination.width) * 8 < rowBytes;
    for (std::int32_t y = 0; y < destination.height; ++y) {
        const Sample row = SampleAt(yScale, y, source.height);
        const __m256d fy = _mm256_set1_pd(row.fraction);
        const __m256d gy = _mm256_set1_pd(1.0 - static_cast<double>(row.fraction));
        const std::uint8_t* lower = source.bits + static_cast<std::ptrdiff_t>(row.first) * source.stride;
        const std::uint8_t* upper = source.bits + static_cast<std::ptrdiff_t>(row.second) * source.stride;

        if (windowed) {
            // Eight bytes from each column's first pixel cover it and its
            // neighbour; columns that share a first pixel share the blend.
            std::int32_t previous = -1;
            for (std::int32_t x = 0; x <= lastX; ++x) {
                const std::int32_t j = plan.left[static_cast<std::size_t>(x)];
                if (j != previous)
                    BlendRowBytesAvx2(lower, upper, j, rowBytes, gy, fy, blended);
                previous = j;
            }
        } else {
            for (std::int32_t j = 0; j < rowBytes; j += 8)
                BlendRowBytesAvx2(lower, upper, j, rowBytes, gy, fy, blended);
        }

        // One destination pixel per step, four bytes stored: the fourth is
        // the next pixel's blue, written again on the next step. The last
        // pixel stores only its own three.
        std::uint8_t* out = destination.bits + static_cast<std::ptrdiff_t>(y) * destination.stride;
        for (std::int32_t x = 0; x < lastX; ++x) {
            const std::uint32_t pixel = BlendColumnsAvx2(blended, plan, static_cast<std::size_t>(x));
            std::memcpy(out + 3 * x, &pixel, 4);
        }
        const std::uint32_t pixel = BlendColumnsAvx2(blended, plan, static_cast<std::size_t>(lastX));
        std::memcpy(out + 3 * lastX, &pixel, 3);
    }
}

bool CpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

} // namespace

bool KernelAvailable(InterpolationKernel kernel)
{
    switch (kernel) {
    case InterpolationKernel::Reference:
    case InterpolationKernel::Scalar:
        return true;
    case InterpolationKernel::Avx2:
#ifdef GLINTROVE_X86_KERNELS
        return CpuHasAvx2();
#else
        return false;
#endif
    }
    return false;
}

InterpolationKernel FastestKernel()
{
    return KernelAvailable(InterpolationKernel::Avx2) ? InterpolationKernel::Avx2 : InterpolationKernel::Scalar;
}

bool InterpolateBilinear(const SourcePixels& source, const DestinationPixels& destination)
{
    return InterpolateBilinear(source, destination, FastestKernel());
}

bool InterpolateBilinear(const SourcePixels& source, const DestinationPixels& destination,
                         InterpolationKernel kernel)
{
    if (!Usable(source.bits, source.stride, source.width, source.height) ||
        !Usable(destination.bits, destination.stride, destination.width, destination.height) ||
        !KernelAvailable(kernel))
        return false;
    if (kernel == InterpolationKernel::Reference) {
        InterpolateReference(source, destination);
        return true;
    }
    try {
        const ColumnPlan plan = PlanColumns(source.width, destination.width);
        // Room past the row for the four-lane reads of the last pixel and
        // the eight-wide blends; what lands there feeds only spare lanes.
        std::vector<double> blended(static_cast<std::size_t>(source.width) * Channels + 8, 0.0);
#ifdef GLINTROVE_X86_KERNELS
        if (kernel == InterpolationKernel::Avx2) {
            InterpolateAvx2(source, destination, plan, blended.data());
            return true;
        }
#endif
        InterpolateScalar(source, destination, plan, blended.data());
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace picture
