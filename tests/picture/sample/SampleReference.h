#pragma once
// The shared sample of every kind of picture, its reference decodings, and a
// comparison of a decoded canvas with them.

#include "PictureCanvas.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace picturetest {

// ../shared/picture-kinds-sample beside the source tree; tests skip when it
// is absent.
std::filesystem::path KindsSample();
std::filesystem::path SamplePicture(const std::string& name);    // pictures/<name>
std::filesystem::path SampleReference(const std::string& name);  // reference/<name>.png

std::vector<unsigned char> ReadAll(const std::filesystem::path& path);

// An 8-bit RGBA picture, rows top-down.
struct Rgba {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // red, green, blue, alpha
};
std::optional<Rgba> ReadRgbaPng(const std::filesystem::path& path);

// How the canvas compares with a reference: over the pixels whose reference
// alpha is not 0 (the preview drops alpha, so a transparent pixel's colour
// is whatever its decoder leaves), the largest difference of a sample and how
// many pixels differ by more than tolerance.
struct Comparison {
    bool sameSize = false;
    int maxDifference = 0;
    std::int64_t pixelsBeyond = 0;
};
Comparison Compare(PictureCanvas& canvas, const Rgba& reference, int tolerance = 0);

// True when both canvases hold the same picture, pixel for pixel.
bool SameCanvas(PictureCanvas& a, PictureCanvas& b);

} // namespace picturetest
