// The ICO preview on icons built by hand: the image chosen, its mask or
// alpha, and damaged and hostile icons, each refused for its own reason.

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
