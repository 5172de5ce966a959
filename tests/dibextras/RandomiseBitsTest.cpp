// cDIBSection::RandomiseBits: grey fills the three bytes of a pixel alike,
// colour keeps blue 0; padding bytes are never written; the clock reseeds
// every call; an object without pixel memory is left alone.

#include "DibFixture.h"
#include "cDIBSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr std::uint8_t Sentinel = 0xC3;

// width 5 leaves one padding byte per row.
void Prepare(cDIBSection& dib, std::int32_t width = 5, std::int32_t height = 40)
{
    ASSERT_TRUE(dib.Create(width, height));
    std::fill_n(dib.DIBSectionBitsPtr(), dib.BytesPerScanLine() * height, Sentinel);
}

void ExpectPaddingKept(const cDIBSection& dib)
{
    for (std::int32_t r = 0; r < dib.Height(); ++r)
        for (std::int32_t k = 3 * dib.Width(); k < dib.BytesPerScanLine(); ++k)
            ASSERT_EQ(ByteAt(dib, r, k), Sentinel) << "row " << r << " byte " << k;
}

TEST(RandomiseBits, GreyWritesOneLevelPerPixel)
{
    cDIBSection one;
    Prepare(one, 1, 1);
    one.RandomiseBits(true);
    EXPECT_EQ(ByteAt(one, 0, 0), ByteAt(one, 0, 1));
    EXPECT_EQ(ByteAt(one, 0, 0), ByteAt(one, 0, 2));
    EXPECT_EQ(ByteAt(one, 0, 3), Sentinel) << "the fourth byte of the row belongs to no pixel";

    cDIBSection dib;
    Prepare(dib, 5, 400);
    dib.RandomiseBits(true);
    ExpectPaddingKept(dib);
    int low = 255, high = 0;
    for (std::int32_t r = 0; r < dib.Height(); ++r)
        for (std::int32_t c = 0; c < dib.Width(); ++c) {
            ASSERT_EQ(ByteAt(dib, r, 3 * c), ByteAt(dib, r, 3 * c + 1));
            ASSERT_EQ(ByteAt(dib, r, 3 * c), ByteAt(dib, r, 3 * c + 2));
            low = std::min<int>(low, ByteAt(dib, r, 3 * c));
            high = std::max<int>(high, ByteAt(dib, r, 3 * c));
        }
    // 2000 draws spread over the whole byte range.
    EXPECT_LT(low, 8);
    EXPECT_GT(high, 247);
}

TEST(RandomiseBits, ColourKeepsBlueZeroWithOrWithoutTheArgument)
{
    for (const bool explicitColour : {false, true}) {
        cDIBSection dib;
        Prepare(dib);
        if (explicitColour)
            dib.RandomiseBits(false);
        else
            dib.RandomiseBits();
        ExpectPaddingKept(dib);
        int differing = 0, greenHigh = 0, redHigh = 0;
        for (std::int32_t r = 0; r < dib.Height(); ++r)
            for (std::int32_t c = 0; c < dib.Width(); ++c) {
                ASSERT_EQ(ByteAt(dib, r, 3 * c), 0);
                differing += ByteAt(dib, r, 3 * c + 1) != ByteAt(dib, r, 3 * c + 2);
                greenHigh = std::max<int>(greenHigh, ByteAt(dib, r, 3 * c + 1));
                redHigh = std::max<int>(redHigh, ByteAt(dib, r, 3 * c + 2));
            }
        EXPECT_GT(differing, 150) << "green and red are separate draws";
        EXPECT_GT(greenHigh, 200);
        EXPECT_GT(redHigh, 200);
    }
}

TEST(RandomiseBits, ReseedsFromTheClockEveryCall)
{
    cDIBSection first, second;
    Prepare(first);
    Prepare(second);
    first.RandomiseBits(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    second.RandomiseBits(true);
    EXPECT_NE(PixelBytes(first), PixelBytes(second));
}

TEST(RandomiseBits, LeavesAnObjectWithoutPixelMemoryAlone)
{
    cDIBSection fresh;
    fresh.RandomiseBits(true);
    // Big enough that its freed memory goes back to the system at once, so
    // that a write into it would fault.
    cDIBSection cleared;
    ASSERT_TRUE(cleared.Create(4000, 3500));
    cleared.ClearUp();
    const LiveCounts before;
    cleared.RandomiseBits();
    cleared.RandomiseBits(true);
    EXPECT_EQ(cleared.DIBSectionBitsPtr(), nullptr);
    EXPECT_EQ(cleared.Width(), 4000);
    EXPECT_EQ(LiveCounts(), before);
}

} // namespace
