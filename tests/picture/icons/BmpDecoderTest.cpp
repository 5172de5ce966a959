// The BMP preview on pictures built by hand: every header and pixel format,
// RLE streams that run off the picture, and damaged and hostile files, each
// refused for its own reason before anything is allocated for its pixels.

#include "BmpDecoder.h"
#include "IcoDecoder.h"
#include "IconFixture.h"
#include "PicturePreview.h"
#include "SampleReference.h"
#include "modPNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

// GCC 12 warns of every member a designated initializer leaves to its
// default, which is what the pictures built here mean to do.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace iconfixture;
namespace fs = std::filesystem;
using Span = std::span<const unsigned char>;

// A picture built by hand and what it shows, top row first.
struct Drawn {
    const char* what;
    DibFields fields;
    std::vector<std::uint32_t> shows;
};

void ExpectBmpShows(const std::vector<Drawn>& cases)
{
    for (const Drawn& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bmp = MakeBmp(c.fields);
        PictureCanvas canvas;
        std::string why;
        ASSERT_TRUE(DecodeBmp(bmp, canvas, &why)) << why;
        EXPECT_EQ(canvas.Width(), c.fields.width);
        EXPECT_EQ(canvas.Height(), std::abs(c.fields.height));
        EXPECT_EQ(Pixels(canvas), c.shows);
        const auto facts = ReadBmpFacts(bmp);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->width, std::uint32_t(c.fields.width));
        EXPECT_EQ(facts->height, std::uint32_t(std::abs(c.fields.height)));
        EXPECT_EQ(facts->frames, 1u);
    }
}

// The same 8-bit and 24-bit pictures under every info header read: the
// fields shared with the 40-byte header are found at their places, the
// 12-byte header's 16-bit sides and 3-byte colours too.
TEST(BmpDecoder, EveryHeaderSizeShowsTheSamePicture)
{
    std::vector<Drawn> cases;
    for (const std::uint32_t header : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        DibFields indexed{.headerBytes = header, .width = 3, .height = 2, .bitCount = 8};
        indexed.palette.assign(256, 0x123456);
        indexed.palette[1] = R;
        indexed.palette[2] = G;
        indexed.palette[200] = B;
        indexed.pixels = Pack(8, {{200, 1, 2}, {2, 1, 200}});
        cases.push_back({"8 bits", indexed, {G, R, B, B, R, G}});
        DibFields direct{.headerBytes = header, .width = 2, .height = 2, .bitCount = 24};
        direct.pixels = Pack(24, {{0x010203, 0x0A0B0C}, {W, 0x808080}});
        cases.push_back({"24 bits", direct, {W, 0x808080, 0x010203, 0x0A0B0C}});
    }
    ExpectBmpShows(cases);
}

// Every bit count and bit-field layout. Bit fields narrower than 8 bits are
// widened as value * 255 / max, rounded: 5 bits 16 -> 132, 1 -> 8; 6 bits
// 1 -> 4; 4 bits 8 -> 136, 1 -> 17; 10 bits 512 -> 128, 3 -> 1, 2 -> 0.
TEST(BmpDecoder, EveryBitCountShowsItsColours)
{
    const std::vector<std::uint32_t> two = {0x112233, 0xAABBCC};
    std::vector<std::uint32_t> sixteen(16, 0x445566);
    sixteen[15] = W;
    sixteen[1] = R;
    const std::vector<Drawn> cases = {
        {"1 bit across a byte", {.width = 9, .height = 1, .bitCount = 1, .palette = two,
                                 .pixels = Pack(1, {{1, 0, 1, 1, 0, 0, 0, 0, 1}})},
         {0xAABBCC, 0x112233, 0xAABBCC, 0xAABBCC, 0x112233, 0x112233, 0x112233, 0x112233, 0xAABBCC}},
        {"4 bits, odd width", {.width = 3, .height = 1, .bitCount = 4, .palette = sixteen,
                               .pixels = Pack(4, {{15, 1, 2}})},
         {W, R, 0x445566}},
        {"16 bits 5-5-5 by default", {.width = 3, .height = 1, .bitCount = 16,
                                      .pixels = Pack(16, {{0x7C00, 0x0210, 0x0001}})},
         {R, 0x008484, 0x000008}},
        {"16 bits 5-6-5", {.width = 3, .height = 1, .bitCount = 16, .compression = kBmpBitfields,
                           .masks = {0xF800, 0x07E0, 0x001F}, .pixels = Pack(16, {{0xF800, 0x0020, 0x07E0}})},
         {R, 0x000400, G}},
        {"16 bits 4-4-4 in a V5 header", {.headerBytes = 124, .width = 3, .height = 1, .bitCount = 16,
                                          .compression = kBmpBitfields, .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                                          .pixels = Pack(16, {{0x0F00, 0x0080, 0xF001}})},
         {R, 0x008800, 0x000011}},
        {"24 bits, one-pixel rows padded", {.width = 1, .height = 2, .pixels = Pack(24, {{R}, {B}})}, {B, R}},
        {"24 bits top-down", {.width = 2, .height = -2, .pixels = Pack(24, {{R, G}, {B, W}})}, {R, G, B, W}},
        {"32 bits, the fourth byte ignored", {.width = 2, .height = 1, .bitCount = 32,
                                              .pixels = Pack(32, {{0xFF123456, 0x00ABCDEF}})},
         {0x123456, 0xABCDEF}},
        {"32 bits, red and blue fields swapped", {.width = 2, .height = 1, .bitCount = 32, .compression = kBmpBitfields,
                                                  .masks = {0x0000FF, 0x00FF00, 0xFF0000},
                                                  .pixels = Pack(32, {{0x0000FF, 0x123456}})},
         {R, 0x563412}},
        {"32 bits with alpha bit fields: alpha dropped", {.width = 2, .height = 1, .bitCount = 32,
                                                          .compression = kBmpAlphaBitfields,
                                                          .masks = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
                                                          .pixels = Pack(32, {{0x00123456, 0x80ABCDEF}})},
         {0x123456, 0xABCDEF}},
        {"32 bits 10-10-10 in a V3 header", {.headerBytes = 56, .width = 3, .height = 1, .bitCount = 32,
                                             .compression = kBmpBitfields,
                                             .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                                             .pixels = Pack(32, {{0x3FF00000, 512u << 10, 3}, })},
         {R, 0x008000, 0x000001}},
        {"32 bits 10-10-10, 2 rounds down", {.headerBytes = 56, .width = 1, .height = 1, .bitCount = 32,
                                             .compression = kBmpBitfields,
                                             .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
                                             .pixels = Pack(32, {{2}})},
         {K}},
        {"a V4 header's masks unused without bit fields", {.headerBytes = 108, .width = 1, .height = 1, .bitCount = 32,
                                                           .masks = {0xFF, 0xFF00, 0xFF0000},
                                                           .pixels = Pack(32, {{R}})},
         {R}},
    };
    ExpectBmpShows(cases);
}

// Indices past the colour table (its entries as biClrUsed says) are black,
// as browsers show them; a count past what the bits index is all of them.
TEST(BmpDecoder, PaletteIndexPastTheTableIsBlack)
{
    ExpectBmpShows({
        {"8 bits, 2 colours", {.width = 4, .height = 1, .bitCount = 8, .coloursUsed = 2, .palette = {R, G},
                               .pixels = Pack(8, {{0, 1, 2, 255}})},
         {R, G, K, K}},
        {"4 bits, 1 colour", {.width = 2, .height = 1, .bitCount = 4, .coloursUsed = 1, .palette = {W},
                              .pixels = Pack(4, {{0, 15}})},
         {W, K}},
        {"1 bit, a count past 2", {.width = 2, .height = 1, .bitCount = 1, .coloursUsed = 1000, .palette = {R, B},
                                   .pixels = Pack(1, {{1, 0}})},
         {B, R}},
    });
}

DibFields Rle(std::int32_t width, std::int32_t height, std::uint32_t compression, Bytes stream)
{
    return {.width = width, .height = height, .bitCount = std::uint16_t(compression == kBmpRle8 ? 8 : 4),
            .compression = compression, .coloursUsed = 5, .palette = {K, R, G, B, W}, .pixels = std::move(stream)};
}

// Encoded and absolute runs (with their word padding), end of line, delta,
// end of bitmap (what follows it is not drawn); rows from the bottom up.
TEST(BmpDecoder, RleDrawsRunsEscapesAndDeltas)
{
    ExpectBmpShows({
        {"RLE8", Rle(6, 4, kBmpRle8, {3, 1, 0, 3, 2, 3, 4, 0, 0, 0,   // bottom row: R R R, then G B W padded
                                      0, 2, 2, 0, 2, 3, 0, 0,         // delta right 2, B B
                                      0, 2, 1, 1,                     // delta right 1 and up 1: over a row
                                      1, 4, 0, 1,                     // W, end of bitmap
                                      6, 1}),
         {K, W, K, K, K, K,  //
          K, K, K, K, K, K,  //
          K, K, B, B, K, K,  //
          R, R, R, G, B, W}},
        {"RLE4", Rle(5, 2, kBmpRle4, {5, 0x12, 0, 0,                  // R G R G R
                                      0, 5, 0x34, 0x12, 0x30, 0,      // absolute B W R G B, 3 bytes padded
                                      0, 1}),
         {B, W, R, G, B,  //
          R, G, R, G, R}},
    });
}

// Runs and deltas past the right edge are clipped (the padding of a clipped
// absolute run still read), a delta or line past the top ends the picture,
// and a stream that ends early leaves the rest black.
TEST(BmpDecoder, RleRunsPastThePictureAreClipped)
{
    ExpectBmpShows({
        {"runs past the width", Rle(4, 3, kBmpRle8, {255, 1, 0, 0,
                                                     0, 7, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0,
                                                     0, 2, 200, 0, 3, 3, 0, 0, 0, 0, 2, 4}),
         {K, K, K, K,  //
          G, G, G, G,  //
          R, R, R, R}},
        {"a delta past the top", Rle(3, 2, kBmpRle8, {1, 1, 0, 2, 0, 200, 3, 3}), {K, K, K, R, K, K}},
        {"lines past the top", Rle(2, 1, kBmpRle4, {2, 0x11, 0, 0, 0, 0, 2, 0x33}), {R, R}},
        {"no end of bitmap", Rle(3, 2, kBmpRle8, {2, 1}), {K, K, K, R, R, K}},
        {"an absolute run cut short", Rle(4, 1, kBmpRle8, {0, 5, 3, 3}), {B, B, K, K}},
        {"an RLE4 absolute run cut short", Rle(4, 1, kBmpRle4, {0, 4, 0x34}), {B, W, K, K}},
        {"half a command", Rle(2, 1, kBmpRle8, {2}), {K, K}},
        {"a delta cut short", Rle(2, 1, kBmpRle8, {1, 4, 0, 2, 1}), {W, K}},
    });
}

// How a damaged or hostile BMP is refused: for its own reason, with no
// bitmap made, and (the preview's budget aside) with no facts either.
TEST(BmpDecoder, RefusesWithAReasonBeforeAllocating)
{
    const DibFields good{.width = 2, .height = 2, .bitCount = 8, .coloursUsed = 2, .palette = {R, G},
                         .pixels = Pack(8, {{0, 1}, {1, 0}})};
    const DibFields rle = Rle(4, 4, kBmpRle8, {4, 1, 0, 1});
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const auto with = [](DibFields fields, const std::function<void(DibFields&)>& change) {
        change(fields);
        return MakeBmp(fields);
    };
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const auto pixelsAt = [](std::uint32_t at, Bytes bytes) {
        Set32(bytes, kPixelsAtField, at);
        return bytes;
    };
    // A 2 x 2 picture of 16-bit pixels with these bit fields after its header.
    const auto fields16 = [](std::vector<std::uint32_t> masks) {
        return DibFields{.width = 2, .height = 2, .bitCount = 16, .compression = kBmpBitfields,
                         .masks = std::move(masks), .pixels = Pack(16, {{0, 0}, {0, 0}})};
    };
    const Bytes goodBmp = MakeBmp(good);
    const std::vector<Case> cases = {
        {"empty", {}, "not a BMP"},
        {"a PNG", SolidPng(2, 2, R), "not a BMP"},
        {"BM alone", {'B', 'M'}, "not a BMP"},
        {"headers cut", cut(goodBmp, 30), "info header runs past"},
        {"header of 20 bytes", with(good, [](DibFields& s) { s.headerBytes = 20; }), "size that is not read"},
        {"width 0", with(good, [](DibFields& s) { s.width = 0; }), "width of 0 or less"},
        {"width negative", with(good, [](DibFields& s) { s.width = -2; }), "width of 0 or less"},
        {"height 0", with(good, [](DibFields& s) { s.height = 0; }), "height of 0"},
        {"height INT_MIN", with(good, [](DibFields& s) { s.height = INT_MIN; }), "-2^31"},
        {"planes 2", with(good, [](DibFields& s) { s.planes = 2; }), "planes"},
        {"2 bits", with(good, [](DibFields& s) { s.bitCount = 2; }), "bit count"},
        {"JPEG inside", with(good, [](DibFields& s) { s.compression = 4; }), "JPEG or PNG"},
        {"PNG inside", with(good, [](DibFields& s) { s.compression = 5; }), "JPEG or PNG"},
        {"CMYK", with(good, [](DibFields& s) { s.compression = 11; }), "compression that is not"},
        {"OS/2 Huffman", with(good, [](DibFields& s) { s.headerBytes = 64, s.compression = 3; }), "OS/2"},
        {"RLE8 at 4 bits", with(rle, [](DibFields& s) { s.bitCount = 4; }), "RLE compression"},
        {"RLE4 at 8 bits", with(rle, [](DibFields& s) { s.compression = kBmpRle4; }), "RLE compression"},
        {"RLE top-down", with(rle, [](DibFields& s) { s.height = -4; }), "bottom-up only"},
        {"bit fields at 24 bits", with(fields16({1, 2, 4}), [](DibFields& s) { s.bitCount = 24; }), "bit fields at"},
        {"bit fields cut", cut(MakeBmp(fields16({0xF800, 0x7E0, 0x1F})), 60), "bit fields run past"},
        {"overlapping bit fields", MakeBmp(fields16({0xF800, 0x0FE0, 0x1F})), "overlap"},
        {"a bit field in pieces", MakeBmp(fields16({0xF0F0, 0, 0})), "one run of bits"},
        {"a bit field past 16 bits", MakeBmp(fields16({0x1F0000, 0x7E0, 0x1F})), "past a 16-bit"},
        {"pixels inside the colour table", pixelsAt(54 + 8 - 1, goodBmp), "inside the headers or the colour table"},
        {"pixels past the end", pixelsAt(0xFFFFFFF0, goodBmp), "past the end of the file"},
        {"a 256-colour table that is not there", with(good, [](DibFields& s) { s.coloursUsed = 0; }),
         "inside the headers or the colour table"},
        {"rows cut short", cut(goodBmp, goodBmp.size() - 3), "rows run past the end"},
        {"65535 x 65535 with no rows", with(good, [](DibFields& s) { s.width = s.height = 65535; }), "rows run past"},
        {"INT_MAX wide, 1 row", with(good, [](DibFields& s) { s.width = INT_MAX, s.height = 1; }), "rows run past"},
        {"65535 x 65535 RLE", with(rle, [](DibFields& s) { s.width = s.height = 65535; }), "larger than the preview"},
        {"2^30 x 1 RLE", with(rle, [](DibFields& s) { s.width = 1 << 30, s.height = 1; }), "larger than the preview"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& bytes = c.bytes;
        PictureCanvas canvas;
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeBmp(bytes, canvas, &why));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(canvas.Bitmap(), nullptr);
        const bool budget = why.find("larger than") != std::string::npos;
        EXPECT_EQ(ReadBmpFacts(bytes).has_value(), budget);
    }
}

} // namespace
