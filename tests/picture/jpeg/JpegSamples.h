#pragma once
// What the JPEG tests share: the sample's JPEGs with their references and
// sizes, a canvas pixel's colour, and a grid of flat blocks whose every turn,
// mirror or shift shows.

#include "JpegDecoder.h"
#include "JpegFixture.h"
#include "PictureCanvas.h"
#include "SampleReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>

namespace jpegtest {

inline bool Decode(const jpegfixture::Bytes& bytes, PictureCanvas& canvas) { return DecodeJpeg(bytes, canvas); }

using jpegfixture::FlatJpeg;

// Red, green, blue of the canvas's pixel.
inline std::array<int, 3> Rgb(PictureCanvas& canvas, int x, int y)
{
    const std::uint8_t* p = canvas.Row(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// The sample's JPEGs, their references and the size the README gives (as shown).
struct SampleCase {
    const char* name;
    const char* reference;  // in reference/
    std::uint32_t width;
    std::uint32_t height;
};
constexpr SampleCase SampleJpegs[] = {
    {"jpeg-baseline-420.jpg", "jpeg-baseline-420.jpg.png", 203, 117},
    {"jpeg-baseline-444.jpg", "jpeg-baseline-444.jpg.png", 203, 117},
    {"jpeg-cmyk-adobe.jpg", "jpeg-cmyk-adobe.jpg.png", 190, 130},
    {"jpeg-exif-orient6.jpg", "jpeg-exif-orient6.jpg.displayed.png", 160, 100},
    {"jpeg-grey.jpg", "jpeg-grey.jpg.png", 180, 120},
    {"jpeg-progressive.jpg", "jpeg-progressive.jpg.png", 240, 160},
    {"jpeg-restart.jpg", "jpeg-restart.jpg.png", 200, 200},
};

#define SKIP_WITHOUT_SAMPLE()                                    \
    if (!std::filesystem::exists(picturetest::KindsSample()))    \
    GTEST_SKIP() << "the picture kinds sample is not beside the source tree"

inline picturetest::Rgba Reference(const char* file)
{
    auto rgba = picturetest::ReadRgbaPng(picturetest::KindsSample() / "reference" / file);
    EXPECT_TRUE(rgba.has_value()) << file;
    return rgba.value_or(picturetest::Rgba{});
}

// A 3 x 2-block grey picture, each block its own level, so that any turn or
// mirror (and any shift by a pixel) shows.
inline int GridLevel(int, int bx, int by) { return 40 + 30 * (bx + 3 * by); }

inline FlatJpeg Grid()
{
    FlatJpeg picture;
    picture.blocksWide = 3;
    picture.blocksHigh = 2;
    picture.level = GridLevel;
    return picture;
}

} // namespace jpegtest
