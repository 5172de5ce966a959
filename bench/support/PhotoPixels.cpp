/*
 * Fills a Photo with a seeded, reproducible pattern. Each channel gets smooth sine and cosine
 * shading, diagonal bands of cells add sharp edges, a linear congruential sequence adds per-pixel
 * grain, and a round mask gives the alpha. Pixels are visited once in row order from a fixed seed,
 * so the same width and height always give the same bytes.
 */
#include "PhotoPixels.h"

#include <algorithm>
#include <cmath>

namespace picturesbench {

Photo PhotoLike(int width, int height)
{
    Photo photo;
    photo.width = width;
    photo.height = height;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    photo.rgb.resize(pixels * 3);
    photo.alpha.resize(pixels);
    std::uint32_t noise = 12345;
    // Edges every few dozen pixels at photo size, a few at icon size.
    const int cellX = std::max(5, width / 20), cellY = std::max(4, height / 18);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // Grain runs from -6 to +6, because the state's top byte modulo 13 is 0 to 12.
            const int grain = static_cast<int>((noise >> 24) % 13) - 6;
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            const double shade = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v) * std::cos(4.0 * v - 2.0 * u);
            // A cell is an edge when its cell column and cell row sum to a multiple of 5, which
            // makes diagonal bands. For example, at width 640 a cell is 32 pixels wide.
            const bool edge = ((x / cellX) + (y / cellY)) % 5 == 0;
            const int base[3] = {static_cast<int>(200 * shade) + (edge ? 40 : 0),
                                 static_cast<int>(160 * v + 60 * shade),
                                 static_cast<int>(180 * u * shade) + (edge ? 0 : 30)};
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            for (int c = 0; c < 3; ++c)
                photo.rgb[at * 3 + c] = static_cast<std::uint8_t>(std::clamp(base[c] + grain, 0, 255));
            const double dx = x - (width - 1) / 2.0, dy = y - (height - 1) / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy) / (std::min(width, height) / 2.0);
            // The mask is opaque up to r = 0.9 and clear from r = 1.1. Between them it fades: r =
            // 1.0 gives 255 * 0.1 * 5 = 127.
            photo.alpha[at] = static_cast<std::uint8_t>(std::clamp(255.0 * (1.1 - r) * 5.0, 0.0, 255.0));
        }
    }
    return photo;
}

} // namespace picturesbench
