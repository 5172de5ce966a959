/*
 * Makes a bitmap half the size by averaging each 2 x 2 block of source pixels. PictureRow turns a
 * top-down row index into the bottom-up memory row, so both bitmaps are walked in picture order
 * and each output row reads at most two source rows.
 */
#include "BoxShrink.h"

#include <cstddef>

namespace {

constexpr int Bgr = 3;

// Picture row y (0 = top, within the bitmap) of a bottom-up bitmap.
std::uint8_t* PictureRow(const cDIBSection& bitmap, std::int32_t y)
{
    // Picture row 0 is the last memory row: with height 5, y 0 is memory row 4.
    const auto memoryRow = static_cast<std::size_t>(bitmap.Height() - 1 - y);
    return bitmap.DIBSectionBitsPtr() + memoryRow * static_cast<std::size_t>(bitmap.BytesPerScanLine());
}

} // namespace

// Rounds up, so that an odd side keeps its last row or column: 5 gives 2 + 1 = 3, and 4 gives 2.
std::int32_t HalvedSide(std::int32_t side) { return side / 2 + side % 2; }

std::unique_ptr<cDIBSection> HalveByAveraging(const cDIBSection& source)
{
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    if (source.DIBSectionBitsPtr() == nullptr || width <= 0 || height <= 0)
        return nullptr;
    auto halved = std::make_unique<cDIBSection>();
    if (!halved->Create(HalvedSide(width), HalvedSide(height)) || halved->DIBSectionBitsPtr() == nullptr)
        return nullptr;

    for (std::int32_t y = 0; y < halved->Height(); ++y) {
        const std::uint8_t* upper = PictureRow(source, 2 * y);
        // An odd last row is its own lower row, counted once.
        const bool twoRows = 2 * y + 1 < height;
        const std::uint8_t* lower = twoRows ? PictureRow(source, 2 * y + 1) : upper;
        std::uint8_t* out = PictureRow(*halved, y);
        for (std::int32_t x = 0; x < halved->Width(); ++x, out += Bgr) {
            const auto left = static_cast<std::size_t>(2 * x) * Bgr;
            const bool twoColumns = 2 * x + 1 < width;
            const std::size_t right = twoColumns ? left + Bgr : left;
            // The number of source pixels summed: 4 inside, 2 along an odd edge, 1 at an odd
            // corner.
            const unsigned count = (twoRows ? 2u : 1u) * (twoColumns ? 2u : 1u);
            for (std::size_t c = 0; c < Bgr; ++c) {
                unsigned sum = upper[left + c];
                if (twoColumns)
                    sum += upper[right + c];
                if (twoRows)
                    sum += lower[left + c] + (twoColumns ? lower[right + c] : 0u);
                // Adding count / 2 rounds to the nearest value: a sum of 5 over 2 gives (5 + 1) /
                // 2 = 3.
                out[c] = static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
    return halved;
}
