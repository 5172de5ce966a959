#pragma once
// The source picture every kind is made from: the statistics of a photo
// (smooth shading, a few edges, grain), so that each encoder and decoder does
// the work a real photo asks of it, not the shortcuts of flat colour.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace picturesbench {

struct Photo {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;    // row by row, red, green, blue
    std::vector<std::uint8_t> alpha;  // a round emoticon's: opaque inside, soft rim, clear outside

    const std::uint8_t* Row(int y) const { return rgb.data() + static_cast<std::size_t>(y) * width * 3; }
};

// A width x height photo-like picture; the same every run.
Photo PhotoLike(int width, int height);

} // namespace picturesbench
