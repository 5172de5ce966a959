#pragma once
// One picture in every kind the thumbnails read, made in the test: 96 x 64,
// its left half one colour and its right half another, so that a thumbnail
// of any size shows which half is where and whether its colours survived.
// And a comparison of a thumbnail with a picture reduced by plain averaging.

#include "GifFixture.h"
#include "IconFixture.h"
#include "JpegFixture.h"
#include "PngFixture.h"
#include "SampleReference.h"
#include "SvgFixture.h"
#include "Thumbnail.h"

#include <webp/encode.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace thumbnailfixture {

using Bytes = std::vector<unsigned char>;
using Rgb = std::array<int, 3>;

inline constexpr int kWidth = 96;
inline constexpr int kHeight = 64;
inline constexpr Rgb kLeft{200, 40, 30};
inline constexpr Rgb kRight{30, 90, 220};

inline bool IsLeft(int x) { return x < kWidth / 2; }
inline Rgb HalfColour(int x) { return IsLeft(x) ? kLeft : kRight; }

inline Bytes Png()
{
    pngfixture::Image image;
    image.width = kWidth;
    image.height = kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (const int sample : HalfColour(x))
                image.samples.push_back(static_cast<std::uint16_t>(sample));
    return pngfixture::EncodeImage(image);
}

// The JPEG's halves are given as luma and chroma levels (the fixture's
// blocks are flat in each component); JpegColour is what they decode to.
inline constexpr std::array<int, 3> kLeftYcc{90, 100, 200};
inline constexpr std::array<int, 3> kRightYcc{100, 190, 80};
inline Rgb JpegColour(const std::array<int, 3>& ycc)
{
    const double y = ycc[0], cb = ycc[1] - 128.0, cr = ycc[2] - 128.0;
    const auto clamp = [](double v) { return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); };
    return {clamp(y + 1.402 * cr), clamp(y - 0.344136 * cb - 0.714136 * cr), clamp(y + 1.772 * cb)};
}
// With an EXIF orientation other than 1, the halves as stored are turned.
inline Bytes Jpeg(int orientation = 1)
{
    jpegfixture::FlatJpeg plan;
    plan.blocksWide = kWidth / 8;
    plan.blocksHigh = kHeight / 8;
    plan.components = 3;
    plan.level = [](int c, int bx, int) {
        return (bx * 8 < kWidth / 2 ? kLeftYcc : kRightYcc)[static_cast<std::size_t>(c)];
    };
    if (orientation != 1)
        plan.segments.push_back(jpegfixture::ExifSegment(orientation));
    return jpegfixture::Build(plan);
}

inline Bytes Gif()
{
    giffixture::GifPlan plan;
    plan.width = kWidth;
    plan.height = kHeight;
    const auto colour = [](const Rgb& c) {
        return giffixture::Rgb{std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])};
    };
    plan.globalTable = {colour(kLeft), colour(kRight)};
    giffixture::FramePlan frame;
    frame.width = kWidth;
    frame.height = kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame.indices.push_back(IsLeft(x) ? 0 : 1);
    plan.frames.push_back(frame);
    return giffixture::MakeGif(plan);
}

// Lossless, by libwebp's own encoder: every pixel as given.
inline Bytes Webp()
{
    std::vector<std::uint8_t> bgr;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = HalfColour(x);
            bgr.insert(bgr.end(), {std::uint8_t(c[2]), std::uint8_t(c[1]), std::uint8_t(c[0])});
        }
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessBGR(bgr.data(), kWidth, kHeight, kWidth * 3, &out);
    const std::unique_ptr<std::uint8_t, void (*)(void*)> owned(out, WebPFree);
    return size == 0 ? Bytes{} : Bytes(out, out + size);
}

inline std::string Hex(const Rgb& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
    return text;
}
inline Bytes Svg()
{
    const std::string half = std::to_string(kWidth / 2);
    return svgfixture::Svg("width=\"" + std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) + "\"",
                           "<rect width=\"" + half + "\" height=\"100%\" fill=\"" + Hex(kLeft) + "\"/><rect x=\"" +
                               half + "\" width=\"" + half + "\" height=\"100%\" fill=\"" + Hex(kRight) + "\"/>");
}

// 24-bit rows, stored bottom-up.
inline iconfixture::DibFields Dib()
{
    std::vector<std::vector<std::uint32_t>> rows;
    for (int y = 0; y < kHeight; ++y) {
        std::vector<std::uint32_t> row;
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = HalfColour(x);
            row.push_back(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]));
        }
        rows.push_back(row);
    }
    iconfixture::DibFields fields;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.pixels = iconfixture::Pack(24, rows);
    return fields;
}
inline Bytes Bmp() { return iconfixture::MakeBmp(Dib()); }
// An icon of one image, its bitmap with an empty mask (nothing masked).
inline Bytes Ico()
{
    const std::vector<std::vector<std::uint32_t>> mask(kHeight, std::vector<std::uint32_t>(kWidth, 0));
    return iconfixture::MakeIco({iconfixture::IconBitmap(Dib(), mask)});
}

struct KindPicture {
    PictureKind kind;
    Bytes bytes;
    Rgb left, right;  // the colours the halves decode to
    int tolerance;    // what a lossy kind may differ by
};

inline std::vector<KindPicture> EveryKind()
{
    return {{PictureKind::Png, Png(), kLeft, kRight, 1},
            {PictureKind::Jpeg, Jpeg(), JpegColour(kLeftYcc), JpegColour(kRightYcc), 3},
            {PictureKind::Gif, Gif(), kLeft, kRight, 1},
            {PictureKind::Webp, Webp(), kLeft, kRight, 1},
            {PictureKind::Svg, Svg(), kLeft, kRight, 1},
            {PictureKind::Ico, Ico(), kLeft, kRight, 1},
            {PictureKind::Bmp, Bmp(), kLeft, kRight, 1}};
}

// Red, green, blue of the thumbnail's pixel (x, y).
inline Rgb At(const Thumbnail& t, int x, int y)
{
    const std::uint8_t* p = t.pixels.data() + (static_cast<std::size_t>(y) * t.width + x) * 3;
    return {p[2], p[1], p[0]};
}

inline int Difference(const Rgb& a, const Rgb& b)
{
    int most = 0;
    for (std::size_t c = 0; c < 3; ++c)
        most = std::max(most, std::abs(a[c] - b[c]));
    return most;
}

// How alike the thumbnail and the picture look: both cut into the same
// cells x cells grid, the mean difference of a sample between the mean
// colours of matching cells, over the cells whose picture pixels are all
// opaque (a transparent pixel's colour is the decoder's to choose); -1 when
// none is. Cells, not pixels: how a reduction rounds a sharp edge or a line
// of text is its own. The picture is 8-bit RGBA, rows top-down.
inline double CellDifference(const Thumbnail& t, const picturetest::Rgba& picture, int cells = 8)
{
    const auto span = [cells](int cell, int side) { return std::pair{cell * side / cells, (cell + 1) * side / cells}; };
    double total = 0;
    int compared = 0;
    for (int cy = 0; cy < cells; ++cy)
        for (int cx = 0; cx < cells; ++cx) {
            const auto [ty0, ty1] = span(cy, t.height);
            const auto [tx0, tx1] = span(cx, t.width);
            const auto [py0, py1] = span(cy, picture.height);
            const auto [px0, px1] = span(cx, picture.width);
            if (ty0 == ty1 || tx0 == tx1 || py0 == py1 || px0 == px1)
                continue;
            std::array<double, 3> shown{}, meant{};
            bool opaque = true;
            for (int y = py0; y < py1; ++y)
                for (int x = px0; x < px1; ++x) {
                    const std::uint8_t* p = picture.pixels.data() + (std::size_t(y) * picture.width + x) * 4;
                    opaque = opaque && p[3] == 255;
                    for (std::size_t c = 0; c < 3; ++c)
                        meant[c] += p[c];
                }
            if (!opaque)
                continue;
            for (int y = ty0; y < ty1; ++y)
                for (int x = tx0; x < tx1; ++x) {
                    const Rgb pixel = At(t, x, y);
                    for (std::size_t c = 0; c < 3; ++c)
                        shown[c] += pixel[c];
                }
            const double pictureArea = double(py1 - py0) * (px1 - px0);
            const double thumbnailArea = double(ty1 - ty0) * (tx1 - tx0);
            for (std::size_t c = 0; c < 3; ++c)
                total += std::fabs(meant[c] / pictureArea - shown[c] / thumbnailArea);
            compared += 3;
        }
    return compared == 0 ? -1 : total / compared;
}

} // namespace thumbnailfixture
