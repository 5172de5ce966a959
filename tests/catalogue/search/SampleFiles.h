#pragma once
// What the tests on the shared samples compare: a file's bytes, and the
// pixels a preview left in its box.

#include "PictureBox.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace sampletest {

inline std::vector<unsigned char> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The box's pixels, row by row.
inline std::vector<unsigned char> Pixels(const platform::PictureBox& box)
{
    std::vector<unsigned char> pixels;
    for (std::int32_t y = 0; y < box.HeightPixels(); ++y) {
        const std::uint8_t* row = box.Bits() + y * box.Stride();
        pixels.insert(pixels.end(), row, row + 3 * box.WidthPixels());
    }
    return pixels;
}

} // namespace sampletest
