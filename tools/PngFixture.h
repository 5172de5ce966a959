#pragma once
// Writes PNG files of every kind with a known, reproducible content, for
// tests, benchmarks and the sample Wine prefix.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pngfixture {

struct Fixture {
    std::int32_t width = 1;
    std::int32_t height = 1;
    int colorType = 2;   // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;    // 1, 2, 4, 8 or 16 as the colour type allows
    bool interlaced = false;
    bool withTrns = false;   // a tRNS chunk (grey, RGB and palette only)
    std::uint32_t seed = 1;  // varies the pattern
};

// Number of samples a pixel has for the colour type (palette: 1 index).
int Channels(int colorType);

// The stored sample of channel c of pixel (x, y), in 0 .. 2^bitDepth - 1.
// Channels are in PNG order: grey or R,G,B (or palette index), then alpha.
std::uint32_t Sample(const Fixture& fixture, std::int32_t x, std::int32_t y, int c);

// Palette entry i (r, g, b) of palette images; the palette has
// 2^bitDepth entries (at most 256).
void PaletteEntry(int i, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// The colour a pixel shows when alpha is dropped and samples are reduced to
// 8 bits (16-bit samples scaled with rounding, low-bit grey spread over 0..255).
void Rgb8(const Fixture& fixture, std::int32_t x, std::int32_t y, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// Encodes the image; empty on failure.
std::vector<unsigned char> Encode(const Fixture& fixture);

// Writes the image to path; false (with *error) on failure.
bool Write(const std::string& path, const Fixture& fixture, std::string* error = nullptr);

// Writes raw bytes to path; false on failure.
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// A picture given sample by sample, for images drawn with pixel math.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int colorType = 2;   // as in Fixture
    int bitDepth = 8;
    bool interlaced = false;
    // Row by row, Channels(colorType) samples a pixel in PNG order, each in
    // 0 .. 2^bitDepth - 1 (palette images: an index into palette).
    std::vector<std::uint16_t> samples;
    std::vector<std::array<std::uint8_t, 3>> palette;  // palette images: 1 to 2^bitDepth entries
    std::vector<std::uint8_t> paletteAlpha;            // optional tRNS, at most one per entry
};

// Encodes the picture; empty when it is inconsistent (sizes, sample range,
// palette) or cannot be encoded.
std::vector<unsigned char> EncodeImage(const Image& image);

// Writes the picture to path; false (with *error) on failure.
bool WriteImage(const std::string& path, const Image& image, std::string* error = nullptr);

} // namespace pngfixture
