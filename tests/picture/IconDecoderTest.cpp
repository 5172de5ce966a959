// Tests of the BMP and ICO decoders: the sample against its references and
// README, every header and pixel format built by hand, RLE streams that run
// off the picture, and damaged, cut and hostile files, each refused for its
// own reason before anything is allocated for its pixels.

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

constexpr std::uint32_t K = 0x000000;  // black: undrawn, masked, or an index past the table
constexpr std::uint32_t R = 0xFF0000;
constexpr std::uint32_t G = 0x00FF00;
constexpr std::uint32_t B = 0x0000FF;
constexpr std::uint32_t W = 0xFFFFFF;
constexpr std::uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitfields = 3, kBmpAlphaBitfields = 6;

// The sample's pictures whose names start with prefix, sorted.
std::vector<std::string> SamplePictures(const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(picturetest::KindsSample() / "pictures")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Rows of the README's table of pictures: name -> width, height, frames.
struct TableRow {
    std::uint32_t width = 0, height = 0, frames = 0;
};
std::map<std::string, TableRow> ReadmeTable()
{
    std::map<std::string, TableRow> rows;
    std::ifstream in(picturetest::KindsSample() / "README.md");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        for (std::size_t at = 0, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            cells.push_back(line.substr(at, bar - at));
        TableRow row;
        char name[128] = {};
        if (cells.size() > 5 && std::sscanf(cells[1].c_str(), " `%127[^`]`", name) == 1 &&
            std::sscanf(cells[3].c_str(), "%u x %u", &row.width, &row.height) == 2 &&
            std::sscanf(cells[4].c_str(), "%u", &row.frames) == 1)
            rows.emplace(name, row);
    }
    return rows;
}

std::uint32_t Le32At(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

bool DecodeKind(bool ico, Span bytes, PictureCanvas& canvas, std::string* why = nullptr)
{
    return ico ? DecodeIco(bytes, canvas, why) : DecodeBmp(bytes, canvas, why);
}
std::optional<PictureFacts> FactsOf(bool ico, Span bytes) { return ico ? ReadIcoFacts(bytes) : ReadBmpFacts(bytes); }

// Every bmp-* and ico-* picture decodes as its reference. Tolerance 0, but 1
// for the 16-bit BMP: its 5- and 6-bit samples are widened here as value *
// 255 / max rounded, and ImageMagick's widening differs by 1 for some values.
TEST(IconSample, EveryPictureMatchesItsReference)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    std::vector<std::string> names = SamplePictures("bmp-");
    const std::vector<std::string> icons = SamplePictures("ico-");
    ASSERT_GE(names.size(), 8u);
    ASSERT_GE(icons.size(), 2u);
    names.insert(names.end(), icons.begin(), icons.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        const auto reference = picturetest::ReadRgbaPng(picturetest::SampleReference(name));
        ASSERT_TRUE(reference);
        PictureCanvas canvas;
        std::string why;
        ASSERT_TRUE(DecodeKind(name.starts_with("ico-"), bytes, canvas, &why)) << why;
        const int tolerance = name == "bmp-16bit-565.bmp" ? 1 : 0;
        const auto comparison = picturetest::Compare(canvas, *reference, tolerance);
        EXPECT_TRUE(comparison.sameSize);
        EXPECT_EQ(comparison.pixelsBeyond, 0) << "largest difference " << comparison.maxDifference;
    }
}

TEST(IconSample, FactsMatchTheReadmeTable)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    const auto table = ReadmeTable();
    int checked = 0;
    for (const auto& [name, row] : table) {
        const bool ico = name.starts_with("ico-");
        if (!ico && !name.starts_with("bmp-"))
            continue;
        SCOPED_TRACE(name);
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        for (const auto& facts : {FactsOf(ico, bytes), ReadPictureFacts(bytes)}) {
            ASSERT_TRUE(facts);
            EXPECT_EQ(facts->kind, ico ? PictureKind::Ico : PictureKind::Bmp);
            EXPECT_EQ(facts->width, row.width);
            EXPECT_EQ(facts->height, row.height);
            EXPECT_EQ(facts->frames, row.frames);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 10);
}

// Cut at every byte: an uncompressed BMP or an ICO is refused (decode and
// facts alike) until every byte it reads is there; an RLE stream shows what
// it decoded, each pixel as the whole file's or black. Bytes of the headers
// flipped never crash.
TEST(IconSample, CutAndFlippedPicturesNeverCrashOrSucceedWrongly)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    std::vector<std::string> names = SamplePictures("bmp-");
    const std::vector<std::string> icons = SamplePictures("ico-");
    names.insert(names.end(), icons.begin(), icons.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool ico = name.starts_with("ico-");
        const bool rle = name.find("rle") != std::string::npos;
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        PictureCanvas whole;
        ASSERT_TRUE(DecodeKind(ico, bytes, whole));
        const auto wholePixels = Pixels(whole);
        const std::size_t pixelsAt = ico ? 0 : Le32At(bytes, kPixelsAtField);
        std::size_t shown = 0;
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const Bytes part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));  // its own block, for sanitizers
            PictureCanvas canvas;
            const bool decoded = DecodeKind(ico, part, canvas);
            ASSERT_EQ(decoded, FactsOf(ico, part).has_value()) << "cut at " << cut;
            if (!decoded)
                continue;
            ++shown;
            ASSERT_FALSE(ico) << "cut at " << cut;
            const auto pixels = Pixels(canvas);
            ASSERT_EQ(pixels.size(), wholePixels.size());
            for (std::size_t i = 0; i < pixels.size(); ++i)
                ASSERT_TRUE(pixels[i] == wholePixels[i] || pixels[i] == K) << "cut at " << cut << ", pixel " << i;
        }
        if (rle) {
            EXPECT_EQ(shown, bytes.size() - pixelsAt - 1);  // every cut after the first byte of the stream
        } else if (!ico) {
            EXPECT_LE(shown, 3u);  // at most the last row's padding may be missing
        }
        for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 160); ++at) {
            for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
                auto damaged = bytes;
                damaged[at] ^= flip;
                PictureCanvas canvas;
                if (DecodeKind(ico, damaged, canvas)) {
                    const auto facts = FactsOf(ico, damaged);
                    ASSERT_TRUE(facts);
                    EXPECT_EQ(std::int64_t{canvas.Width()}, std::int64_t{facts->width});
                    EXPECT_EQ(std::int64_t{canvas.Height()}, std::int64_t{facts->height});
                }
            }
        }
    }
}

TEST(IconSample, NotTheirKindIsRefused)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    for (const std::string& name : SamplePictures("")) {
        const bool bmp = name.starts_with("bmp-");
        const bool ico = name.starts_with("ico-");
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        PictureCanvas canvas;
        if (!bmp) {
            EXPECT_FALSE(DecodeBmp(bytes, canvas) || ReadBmpFacts(bytes)) << name;
        }
        if (!ico) {
            EXPECT_FALSE(DecodeIco(bytes, canvas) || ReadIcoFacts(bytes)) << name;
        }
    }
}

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

// An icon bitmap of one colour, nothing masked: at 8 bits or fewer a
// two-colour table, at 32 bits opaque.
Bytes SolidBitmap(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t rgb)
{
    DibFields fields{.width = width, .height = height, .bitCount = bitCount};
    const std::uint32_t pixel = bitCount == 32 ? 0xFF000000 | rgb : bitCount == 24 ? rgb : 1;
    if (bitCount <= 8) {
        fields.coloursUsed = 2;
        fields.palette = {K, rgb};
    }
    fields.pixels = Pack(bitCount, Filled(width, height, pixel));
    return IconBitmap(fields, Filled(width, height, 0));
}

// The largest image by area, then by bit count (as its own header says: a
// PNG's bit depth times its channels), then the first; facts say its size
// and the number of images.
TEST(IcoDecoder, ChoosesTheLargestImage)
{
    struct Case {
        const char* what;
        std::vector<Bytes> images;
        std::uint32_t colour;  // the chosen image's
        std::int32_t width, height;
    };
    const std::vector<Case> cases = {
        {"larger area", {SolidBitmap(16, 16, 32, R), SolidBitmap(32, 32, 4, G)}, G, 32, 32},
        {"same area, more bits", {SolidBitmap(32, 32, 4, R), SolidBitmap(32, 32, 8, G), SolidBitmap(32, 32, 1, B)},
         G, 32, 32},
        {"a tie: the first", {SolidBitmap(8, 8, 24, R), SolidBitmap(8, 8, 24, G)}, R, 8, 8},
        {"area over a side", {SolidBitmap(48, 16, 8, R), SolidBitmap(32, 32, 1, B)}, B, 32, 32},
        {"a PNG larger than a bitmap", {SolidBitmap(4, 4, 32, R), SolidPng(8, 6, W)}, W, 8, 6},
        {"a 32-bit bitmap over an RGB PNG", {SolidPng(8, 8, W), SolidBitmap(8, 8, 32, R)}, R, 8, 8},
        {"wider than 256", {SolidBitmap(300, 1, 8, B), SolidBitmap(16, 16, 8, R)}, B, 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes ico = MakeIco(c.images);
        PictureCanvas canvas;
        std::string why;
        ASSERT_TRUE(DecodeIco(ico, canvas, &why)) << why;
        EXPECT_EQ(canvas.Width(), c.width);
        EXPECT_EQ(canvas.Height(), c.height);
        EXPECT_EQ(Pixels(canvas), std::vector<std::uint32_t>(std::size_t(c.width * c.height), c.colour));
        const auto facts = ReadIcoFacts(ico);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->kind, PictureKind::Ico);
        EXPECT_EQ(facts->width, std::uint32_t(c.width));
        EXPECT_EQ(facts->height, std::uint32_t(c.height));
        EXPECT_EQ(facts->frames, c.images.size());
    }
}

// Masked pixels (AND bit 1) stay black, but a 32-bit image with any alpha
// that is not 0 shows every pixel's own colour (alpha is dropped), its mask
// unread; with every alpha 0 the mask is used, as Windows does.
TEST(IcoDecoder, MaskBlacksOutPixelsUnlessAlphaIsUsed)
{
    const std::vector<std::vector<std::uint32_t>> mask = {{1, 0, 0, 1}, {0, 0, 0, 0}};  // bottom row first
    const std::vector<std::vector<std::uint32_t>> allMasked = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    const auto image = [](std::uint16_t bitCount, std::vector<std::vector<std::uint32_t>> rows,
                          std::uint32_t compression = 0, std::uint32_t headerBytes = 40) {
        DibFields fields{.headerBytes = headerBytes, .width = 4, .height = 2, .bitCount = bitCount,
                         .compression = compression};
        if (bitCount == 8) {
            fields.coloursUsed = 3;
            fields.palette = {K, R, G};
        }
        if (compression == kBmpBitfields)
            fields.masks = {0xFF0000, 0xFF00, 0xFF};
        if (compression == kBmpBitfields && headerBytes >= 56)
            fields.masks.push_back(0xFF000000);
        fields.pixels = Pack(bitCount, rows);
        return fields;
    };
    const auto withoutMask = [](Bytes bitmap) {
        bitmap.resize(bitmap.size() - 8);
        return bitmap;
    };
    struct Case {
        const char* what;
        Bytes bitmap;
        std::vector<std::uint32_t> shows;
    };
    const std::vector<Case> cases = {
        {"8 bits", IconBitmap(image(8, {{1, 1, 2, 2}, {2, 2, 1, 1}}), mask), {G, G, R, R, K, R, G, K}},
        {"24 bits", IconBitmap(image(24, {{R, R, G, G}, {B, B, W, W}}), mask), {B, B, W, W, K, R, G, K}},
        {"32 bits, alpha used", IconBitmap(image(32, {{R, R, G, G}, {B, 0x01000000 | B, W, W}}), allMasked),
         {B, B, W, W, R, R, G, G}},
        {"32 bits, alpha used, no mask",
         withoutMask(IconBitmap(image(32, {{R, R, G, G}, {B, B, 0xFF000000 | W, W}}), allMasked)),
         {B, B, W, W, R, R, G, G}},
        {"32 bits, every alpha 0", IconBitmap(image(32, {{R, R, G, G}, {B, B, W, W}}), mask), {B, B, W, W, K, R, G, K}},
        {"32-bit bit fields with alpha",
         IconBitmap(image(32, {{R, R, G, G}, {0x80000000 | B, B, W, W}}, kBmpBitfields, 124), allMasked),
         {B, B, W, W, R, R, G, G}},
        {"32-bit bit fields without alpha",
         IconBitmap(image(32, {{0xFF000000 | R, R, G, G}, {B, B, W, W}}, kBmpBitfields), mask),
         {B, B, W, W, K, R, G, K}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCanvas canvas;
        std::string why;
        ASSERT_TRUE(DecodeIco(MakeIco({c.bitmap}), canvas, &why)) << why;
        EXPECT_EQ(Pixels(canvas), c.shows);
    }
}

// How a damaged or hostile ICO is refused: for its own reason and, but for
// a PNG image that fails inside libpng, with no bitmap made.
TEST(IcoDecoder, RefusesWithAReason)
{
    const Bytes bitmap = SolidBitmap(4, 4, 8, R);
    const Bytes good = MakeIco({SolidBitmap(2, 2, 24, G), bitmap});
    const Bytes png = SolidPng(16, 16, B);
    ASSERT_FALSE(png.empty());
    const auto changed = [](Bytes b, const std::function<void(Bytes&)>& change) {
        change(b);
        return b;
    };
    const auto bitmapWith = [&](const std::function<void(Bytes&)>& change) {
        return MakeIco({changed(bitmap, change)});
    };
    const auto entryField = [&](std::size_t entry, std::size_t field, std::uint32_t value) {
        return changed(good, [=](Bytes& b) { Set32(b, IcoEntry(entry) + field, value); });
    };
    constexpr std::size_t kSize = 8, kOffset = 12;
    // The PNG's IHDR says 100000 x 100000: its checksum is wrong, which the
    // budget's refusal never gets to see.
    Bytes hugePng = png;
    Set32(hugePng, 16, 0xA0860100);
    Set32(hugePng, 20, 0xA0860100);
    // A byte of the compressed pixels flipped: libpng finds the checksum wrong.
    Bytes damagedPng = png;
    damagedPng[damagedPng.size() - 20] ^= 0x55;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
        bool facts;  // whether the headers are still read
    };
    const std::vector<Case> cases = {
        {"empty", {}, "not an ICO", false},
        {"a PNG", png, "not an ICO", false},
        {"a cursor", changed(good, [](Bytes& b) { b[2] = 2; }), "not an ICO", false},
        {"no images", changed(good, [](Bytes& b) { b[4] = 0; }), "no images", false},
        {"256 images", changed(good, [](Bytes& b) { b[4] = 0, b[5] = 1, b.resize(6 + 16 * 256, 0); }), "more images",
         false},
        {"the directory cut", changed(good, [](Bytes& b) { b[4] = 40; }), "directory runs past", false},
        {"an offset past the end", entryField(1, kOffset, std::uint32_t(good.size() + 1)), "past the end of the file",
         false},
        {"an offset near 2^32", entryField(0, kOffset, 0xFFFFFFF0), "past the end of the file", false},
        {"a size past the end", entryField(1, kSize, 0xFFFFFFFF), "past the end of the file", false},
        {"an image of no bytes", entryField(0, kSize, 0), "no bytes", false},
        {"an image inside the directory", entryField(0, kOffset, 6), "inside the directory", false},
        {"one damaged header among good", MakeIco({bitmap, changed(bitmap, [](Bytes& b) { b[0] = 7; })}),
         "size that is not read", false},
        {"an odd height", bitmapWith([](Bytes& b) { b[8] = 7; }), "not twice", false},
        {"top-down", bitmapWith([](Bytes& b) { Set32(b, 8, std::uint32_t(-8)); }), "bottom-up only", false},
        {"RLE", bitmapWith([](Bytes& b) { b[16] = 1; }), "not compressed", false},
        {"no AND mask", bitmapWith([](Bytes& b) { b.resize(b.size() - 4); }), "AND mask runs past", false},
        {"rows cut", bitmapWith([](Bytes& b) { b.resize(40 + 8 + 10); }), "rows run past its data", false},
        {"a colour table cut", bitmapWith([](Bytes& b) { b.resize(44); }), "rows run past its data", false},
        {"a PNG header cut", MakeIco({Bytes(png.begin(), png.begin() + 20)}), "PNG header", false},
        {"a PNG past the budget", MakeIco({hugePng}), "larger than the preview", true},
        {"a damaged PNG", MakeIco({bitmap, damagedPng}), "PNG image is damaged", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCanvas canvas;
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeIco(c.bytes, canvas, &why));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        if (why.find("damaged") == std::string::npos) {
            EXPECT_EQ(canvas.Bitmap(), nullptr);
        }
        EXPECT_EQ(ReadIcoFacts(c.bytes).has_value(), c.facts);
    }
}

// Every entry of a full directory names one large 32-bit image whose alpha
// is all 0: its rows are looked through once, not once an entry.
TEST(IcoDecoder, ManyEntriesOfOneLargeImageAreQuick)
{
    constexpr std::int32_t kSide = 2048;
    constexpr std::uint32_t kEntries = 255;
    DibFields fields{.width = kSide, .height = kSide, .bitCount = 32};
    fields.pixels.assign(std::size_t(kSide) * kSide * 4, 0x40);
    for (std::size_t at = 3; at < fields.pixels.size(); at += 4)
        fields.pixels[at] = 0;
    const Bytes image = IconBitmap(fields, Filled(kSide, kSide, 0));
    Bytes ico;
    Put16(ico, 0);
    Put16(ico, 1);
    Put16(ico, kEntries);
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        Put32(ico, 0);
        Put32(ico, 0);
        Put32(ico, std::uint32_t(image.size()));
        Put32(ico, 6 + 16 * kEntries);
    }
    ico.insert(ico.end(), image.begin(), image.end());
    const auto start = std::chrono::steady_clock::now();
    const auto facts = ReadIcoFacts(ico);
    PictureCanvas canvas;
    EXPECT_TRUE(DecodeIco(ico, canvas));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->frames, kEntries);
    EXPECT_EQ(canvas.Row(0)[0], 0x40);
}

} // namespace
