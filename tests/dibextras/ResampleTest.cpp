// cDIBSection::Resample: the worked examples through the class (height
// first), the block-transfer copy at the same size, one-row and one-column
// sources, and the cases that give no object.

#include "DibFixture.h"
#include "WorkedExamples.h"
#include "cDIBSection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// Fills every byte, padding included, with a sequence fixed by the seed.
void FillRandom(cDIBSection& dib, unsigned seed)
{
    std::mt19937 random(seed);
    for (std::int32_t i = 0; i < dib.BytesPerScanLine() * dib.Height(); ++i)
        dib.DIBSectionBitsPtr()[i] = static_cast<std::uint8_t>(random());
}

// Resample takes height before width, so each example's sizes are passed in that order.
TEST(Resample, WorkedExamplesHeightFirst)
{
    for (const WorkedExample& example : WorkedExamples()) {
        SCOPED_TRACE(example.name);
        cDIBSection source;
        ASSERT_TRUE(source.Create(example.sourceWidth, example.sourceHeight));
        std::vector<std::uint8_t> expected;
        for (std::int32_t i = 0; i < example.sourceWidth * example.sourceHeight; ++i) {
            const std::int32_t r = i / example.sourceWidth, c = i % example.sourceWidth;
            // Blue carries the example; green and red a flat 7 and 9 that
            // every blend must keep.
            ByteAt(source, r, 3 * c) = example.source[static_cast<std::size_t>(i)];
            // A blend of equal values must give that value back, so any drift in green or red
            // shows a rounding or channel error.
            ByteAt(source, r, 3 * c + 1) = 7;
            ByteAt(source, r, 3 * c + 2) = 9;
        }
        // Each expected blue becomes a blue, green, red triple, the order PixelBytes yields.
        for (const std::uint8_t blue : example.expected)
            expected.insert(expected.end(), {blue, 7, 9});

        // Height first: example.height, then example.width.
        const std::unique_ptr<cDIBSection> resized = source.Resample(example.height, example.width);
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(resized->Width(), example.width);
        EXPECT_EQ(resized->Height(), example.height);
        EXPECT_EQ(PixelBytes(*resized), expected);
    }
}

TEST(Resample, SameSizeIsAnExactCopy)
{
    // Counted before the source exists, so both the source and the copy must be released when the
    // block closes.
    const LiveCounts before;
    {
        cDIBSection source;
        ASSERT_TRUE(source.Create(37, 11));
        FillRandom(source, 5);
        // Interpolating at the same size would sample at (size - 1) / size
        // steps and change almost every byte.
        const std::unique_ptr<cDIBSection> copy = source.Resample(11, 37);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Width(), 37);
        EXPECT_EQ(copy->Height(), 11);
        // PixelBytes leaves out padding, so only pixel bytes must match.
        EXPECT_EQ(PixelBytes(*copy), PixelBytes(source));
    }
    EXPECT_EQ(LiveCounts(), before);
}

TEST(Resample, LeavesTheSourceAloneAndRepeatsItself)
{
    cDIBSection source;
    ASSERT_TRUE(source.Create(45, 29));
    FillRandom(source, 11);
    const std::vector<std::uint8_t> original(source.DIBSectionBitsPtr(),
                                             source.DIBSectionBitsPtr() + source.BytesPerScanLine() * 29);
    const auto first = source.Resample(13, 70);
    const auto second = source.Resample(13, 70);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two calls on the same source give the same bytes.
    EXPECT_EQ(PixelBytes(*first), PixelBytes(*second));
    EXPECT_EQ(std::vector<std::uint8_t>(source.DIBSectionBitsPtr(),
                                        source.DIBSectionBitsPtr() + source.BytesPerScanLine() * 29),
              original);
}

TEST(Resample, OneRowAndOneColumnSourcesRepeatThemselves)
{
    // A one-pixel source fills everything with its colour; a single column
    // or row is stretched along itself and repeated across.
    cDIBSection pixel;
    ASSERT_TRUE(pixel.Create(1, 1));
    // Comma-separated assignments: blue 10, green 20, red 30.
    ByteAt(pixel, 0, 0) = 10, ByteAt(pixel, 0, 1) = 20, ByteAt(pixel, 0, 2) = 30;
    // Height 2 by width 3 gives six pixels, each 10, 20, 30.
    const auto filled = pixel.Resample(2, 3);
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(PixelBytes(*filled), std::vector<std::uint8_t>({10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30,
                                                              10, 20, 30, 10, 20, 30}));

    cDIBSection column;
    ASSERT_TRUE(column.Create(1, 2));
    ByteAt(column, 1, 0) = 200; // blue 0 in memory row 0, 200 in row 1
    // Height 4, width 2: memory row r samples r * (2 - 1) / 4 of the way from 0 to 200, giving 0,
    // 50, 100, 150, and both columns repeat it.
    const auto widened = column.Resample(4, 2);
    ASSERT_NE(widened, nullptr);
    std::vector<std::uint8_t> blues;
    for (std::int32_t r = 0; r < 4; ++r)
        for (std::int32_t c = 0; c < 2; ++c)
            blues.push_back(ByteAt(*widened, r, 3 * c));
    EXPECT_EQ(blues, std::vector<std::uint8_t>({0, 0, 50, 50, 100, 100, 150, 150}));
}

TEST(Resample, GivesNoObjectWhenNoBitmapCanBeMadeOrRead)
{
    cDIBSection ready;
    ASSERT_TRUE(ready.Create(4, 3));
    cDIBSection cleared;
    ASSERT_TRUE(cleared.Create(4, 3));
    // Width and height are kept while the pixel memory is gone.
    cleared.ClearUp(); // still reports 4 x 3, but has no pixel memory
    cDIBSection fresh;
    // Taken after all three sources exist, so each case must leave the counts unchanged.
    const LiveCounts before;

    const struct {
        const char* name;
        const cDIBSection& source;
        std::int32_t height, width;
    } cases[] = {
        {"never created", fresh, 2, 2},
        {"cleared", cleared, 2, 2},
        {"cleared, same size", cleared, 3, 4},
        {"zero width", ready, 2, 0},
        {"zero height", ready, 0, 2},
        {"negative height", ready, -2, 2},
        {"negative width", ready, 2, -5},
        {"row too long for 32 bits", ready, 1, std::numeric_limits<std::int32_t>::max() / 2},
        {"image too large for 32 bits", ready, 100000, 100000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.source.Resample(c.height, c.width), nullptr) << c.name;
        // Checked after each case, so a handle left behind by any single refusal is caught.
        EXPECT_EQ(LiveCounts(), before) << c.name;
    }
}

} // namespace
