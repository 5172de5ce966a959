// The bilinear kernel on raw pixel memory: the worked examples, agreement of
// every kernel with the pixel-by-pixel reference, reads that stay inside a
// one-row or one-column source, and refused input.

#include "GuardedBuffer.h"
#include "Interpolation.h"
#include "WorkedExamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using picture::DestinationPixels;
using picture::InterpolateBilinear;
using picture::InterpolationKernel;
using picture::SourcePixels;

namespace {

// Rounds three bytes per pixel up to a multiple of 4; width 5 gives (15 + 3) & ~3 = 16, and width
// 1 gives 4.
std::int32_t StrideOf(std::int32_t width) { return (width * 3 + 3) & ~3; }

const char* NameOf(InterpolationKernel kernel)
{
    switch (kernel) {
    case InterpolationKernel::Reference: return "Reference";
    case InterpolationKernel::Scalar: return "Scalar";
    case InterpolationKernel::Avx2: return "Avx2";
    }
    // Reached only for a value outside the three named kernels.
    return "?";
}

// Keeps Reference, Scalar, Avx2 in that order when present, so the loops skip a kernel the machine
// lacks instead of failing on it.
std::vector<InterpolationKernel> AvailableKernels()
{
    std::vector<InterpolationKernel> kernels;
    for (auto k : {InterpolationKernel::Reference, InterpolationKernel::Scalar, InterpolationKernel::Avx2})
        if (picture::KernelAvailable(k))
            kernels.push_back(k);
    return kernels;
}

// A bottom-up 24-bit grid in a vector, as a cDIBSection lays it out.
struct Grid {
    std::int32_t width, height, stride;
    std::vector<std::uint8_t> bytes;

    // The fill value marks bytes nobody writes: 0xEE and 0xA5 in the tests, never a value a zeroed
    // source could produce.
    Grid(std::int32_t w, std::int32_t h, std::uint8_t fill = 0)
        : width(w), height(h), stride(StrideOf(w)),
          bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h), fill)
    {
    }
    // The row is a memory row, counted bottom-up as in the grid's layout.
    std::uint8_t& At(std::int32_t row, std::int32_t column, int channel)
    {
        return bytes[static_cast<std::size_t>(row * stride + column * 3 + channel)];
    }
    SourcePixels Source() const { return {bytes.data(), stride, width, height}; }
    // Views the same bytes as Source, but writable, so one Grid can serve as either side.
    DestinationPixels Destination() { return {bytes.data(), stride, width, height}; }
};

// The example goes into one channel at a time with the other two at zero, which shows that each
// channel is blended on its own.
TEST(Interpolation, WorkedExamplesInEveryChannelWithEveryKernel)
{
    for (const WorkedExample& example : WorkedExamples()) {
        for (int channel = 0; channel < 3; ++channel) {
            Grid source(example.sourceWidth, example.sourceHeight);
            // Index i is row i / width, column i % width; with width 3, i = 4 is row 1, column 1.
            for (std::int32_t i = 0; i < example.sourceWidth * example.sourceHeight; ++i)
                source.At(i / example.sourceWidth, i % example.sourceWidth, channel) =
                    example.source[static_cast<std::size_t>(i)];
            for (const InterpolationKernel kernel : AvailableKernels()) {
                SCOPED_TRACE(example.name + " channel " + std::to_string(channel) + " " + NameOf(kernel));
                Grid result(example.width, example.height, 0xEE);
                ASSERT_TRUE(InterpolateBilinear(source.Source(), result.Destination(), kernel));
                std::vector<std::uint8_t> got;
                for (std::int32_t r = 0; r < example.height; ++r)
                    for (std::int32_t c = 0; c < example.width; ++c) {
                        got.push_back(result.At(r, c, channel));
                        for (int other = 0; other < 3; ++other) {
                            if (other != channel) {
                                EXPECT_EQ(result.At(r, c, other), 0) << "row " << r << " column " << c;
                            }
                        }
                    }
                // Collected row by row, left to right, which is the order of `expected`.
                EXPECT_EQ(got, example.expected);
            }
        }
    }
}

TEST(Interpolation, EveryKernelMatchesTheReferenceByteForByte)
{
    // A fixed seed gives the same random shapes and bytes on every run.
    std::mt19937 random(20240611);
    auto size = [&](std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    struct Sizes {
        std::int32_t sw, sh, dw, dh;
    };
    // Fixed shapes that matter (one row, one column, one pixel, large
    // ratios both ways), then random ones.
    std::vector<Sizes> shapes = {{1, 1, 1, 1},   {1, 1, 7, 5},    {9, 1, 4, 6},  {1, 9, 6, 4},
                                 {5, 5, 1, 1},   {300, 7, 7, 300}, {7, 300, 300, 7}, {640, 3, 13, 2},
                                 {2, 2, 1001, 3}, {1001, 2, 5, 5}};
    // 150 more shapes, each side from 1 to 70.
    for (int i = 0; i < 150; ++i)
        shapes.push_back({size(1, 70), size(1, 70), size(1, 70), size(1, 70)});

    for (const Sizes& s : shapes) {
        SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " to " + std::to_string(s.dw) + "x" +
                     std::to_string(s.dh));
        Grid source(s.sw, s.sh);
        // Only the low byte of each 32-bit draw is kept.
        for (auto& b : source.bytes)
            b = static_cast<std::uint8_t>(random());
        const std::vector<std::uint8_t> original = source.bytes;

        // Filled with 0xA5, so the loop below can tell untouched padding from written padding.
        Grid expected(s.dw, s.dh, 0xA5);
        ASSERT_TRUE(InterpolateBilinear(source.Source(), expected.Destination(), InterpolationKernel::Reference));
        // The bytes after each row's last pixel are never written.
        for (std::int32_t r = 0; r < s.dh; ++r)
            for (std::int32_t k = s.dw * 3; k < expected.stride; ++k)
                ASSERT_EQ(expected.bytes[static_cast<std::size_t>(r * expected.stride + k)], 0xA5);

        for (const InterpolationKernel kernel : AvailableKernels()) {
            Grid got(s.dw, s.dh, 0xA5);
            ASSERT_TRUE(InterpolateBilinear(source.Source(), got.Destination(), kernel)) << NameOf(kernel);
            // Whole buffers are compared, padding included, so a kernel that writes past a row's
            // pixels fails even when its pixels match.
            ASSERT_EQ(got.bytes, expected.bytes) << NameOf(kernel);
        }
        ASSERT_EQ(source.bytes, original);
    }
}

// A single row or column is its own neighbour: with the source and the
// destination each ending (or starting) against an unmapped page, any read or
// write past either memory would fault.
TEST(Interpolation, ReadsAndWritesStayInsideExactAllocations)
{
    struct Sizes {
        std::int32_t sw, sh, dw, dh;
    };
    // One-row, one-column and one-pixel sources on each side, sizes whose strides need padding,
    // and both enlarging and shrinking.
    const Sizes shapes[] = {{1, 1, 3, 3}, {1, 6, 4, 9}, {6, 1, 9, 4}, {1, 1, 1, 1},
                            {5, 1, 1, 1}, {1, 5, 1, 1}, {3, 3, 17, 2}, {11, 2, 3, 1}};
    for (const Sizes& s : shapes) {
        // End catches a read or write just past the last byte; Start catches one just before the
        // first.
        for (const auto edge : {GuardedBuffer::Edge::End, GuardedBuffer::Edge::Start}) {
            const std::int32_t sourceStride = StrideOf(s.sw), destinationStride = StrideOf(s.dw);
            GuardedBuffer source(static_cast<std::size_t>(sourceStride * s.sh), edge);
            GuardedBuffer destination(static_cast<std::size_t>(destinationStride * s.dh), edge);
            ASSERT_NE(source.data(), nullptr);
            ASSERT_NE(destination.data(), nullptr);
            for (std::int32_t i = 0; i < sourceStride * s.sh; ++i)
                source.data()[i] = static_cast<std::uint8_t>(i * 37);
            // The reference is computed from the same guarded source, so the Reference kernel's
            // reads are checked too.
            Grid reference(s.dw, s.dh);
            const SourcePixels in{source.data(), sourceStride, s.sw, s.sh};
            ASSERT_TRUE(InterpolateBilinear(in, reference.Destination(), InterpolationKernel::Reference));
            for (const InterpolationKernel kernel : AvailableKernels()) {
                SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " " + NameOf(kernel));
                // Zeroing before each kernel matches the zero padding in the reference and keeps
                // an earlier kernel's output from hiding a missing write.
                std::memset(destination.data(), 0, static_cast<std::size_t>(destinationStride * s.dh));
                ASSERT_TRUE(
                    InterpolateBilinear(in, {destination.data(), destinationStride, s.dw, s.dh}, kernel));
                // destinationStride * dh bytes, the same count as the reference grid holds.
                EXPECT_EQ(std::vector<std::uint8_t>(destination.data(), destination.data() + reference.bytes.size()),
                          reference.bytes);
            }
        }
    }
}

TEST(Interpolation, OneRowOrColumnRepeatsItselfAsNeighbour)
{
    // One row 0, 100: every destination row is that row resampled.
    Grid row(2, 1);
    // Column 1 of the only row is 100, and column 0 stays 0.
    row.At(0, 1, 0) = 100;
    Grid wide(4, 3, 0);
    // The expected 0, 25, 50, 75 are 100 * c / 4: column c samples c * (2 - 1) / 4 of the way from
    // the first pixel to the second, and all three rows come out alike.
    ASSERT_TRUE(InterpolateBilinear(row.Source(), wide.Destination()));
    for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(wide.At(r, c, 0), std::vector<int>({0, 25, 50, 75})[static_cast<std::size_t>(c)]);
    // One pixel fills everything with its colour.
    Grid pixel(1, 1);
    // The comma operator makes this three assignments: blue 1, green 128, red 255.
    pixel.At(0, 0, 0) = 1, pixel.At(0, 0, 1) = 128, pixel.At(0, 0, 2) = 255;
    Grid filled(3, 2, 0);
    ASSERT_TRUE(InterpolateBilinear(pixel.Source(), filled.Destination()));
    for (std::int32_t r = 0; r < 2; ++r)
        for (std::int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(std::vector<int>({filled.At(r, c, 0), filled.At(r, c, 1), filled.At(r, c, 2)}),
                      std::vector<int>({1, 128, 255}));
}

TEST(Interpolation, RefusesUnusableGridsAndWritesNothing)
{
    Grid source(4, 4, 9);
    Grid destination(3, 3, 0x5A);
    const std::vector<std::uint8_t> untouched = destination.bytes;
    const SourcePixels good = source.Source();
    const DestinationPixels out = destination.Destination();
    const struct {
        const char* name;
        SourcePixels in;
        DestinationPixels to;
    } cases[] = {
        {"no source memory", {nullptr, good.stride, 4, 4}, out},
        {"no destination memory", good, {nullptr, out.stride, 3, 3}},
        {"zero source width", {good.bits, good.stride, 0, 4}, out},
        {"negative source height", {good.bits, good.stride, 4, -1}, out},
        {"zero destination height", good, {out.bits, out.stride, 3, 0}},
        {"negative destination width", good, {out.bits, out.stride, -3, 3}},
        {"source stride shorter than its pixels", {good.bits, 11, 4, 4}, out},
        {"destination stride shorter than its pixels", good, {out.bits, 8, 3, 3}},
    };
    for (const auto& c : cases)
        for (const InterpolationKernel kernel : AvailableKernels()) {
            EXPECT_FALSE(InterpolateBilinear(c.in, c.to, kernel)) << c.name << " " << NameOf(kernel);
            // Checked after every call, so a write by any single case or kernel is caught.
            EXPECT_EQ(destination.bytes, untouched) << c.name;
        }
    // With good grids, asking for AVX2 on a machine without it is still refused.
    if (!picture::KernelAvailable(InterpolationKernel::Avx2)) {
        EXPECT_FALSE(InterpolateBilinear(good, out, InterpolationKernel::Avx2));
    }
}

} // namespace
