// Tests of the AVIF decoder: the sample's AVIFs against their references,
// containers rebuilt here around the sample's AV1 data (grids, premultiplied
// colour, headers that lie about the size), and damaged, cut and hostile
// files. libavif cannot be fed AV1 made by hand, so every test that decodes
// skips without the sample.

#include "AvifBoxes.h"
#include "AvifDecoder.h"
#include "AvifFixture.h"
#include "SampleReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using aviffixture::Box;
using aviffixture::Bytes;
using aviffixture::Cat;
using aviffixture::FullBox;
using aviffixture::Grid;
using aviffixture::Ispe;
using aviffixture::Item;
using aviffixture::Put16;
using aviffixture::Put32;
using aviffixture::ReadItems;
using aviffixture::WithDeclaredSize;
using aviffixture::WriteAvif;
using picturetest::Compare;
using picturetest::ReadAll;
using picturetest::SamplePicture;

#define SKIP_WITHOUT_SAMPLE()                                    \
    if (!std::filesystem::exists(picturetest::KindsSample()))    \
    GTEST_SKIP() << "the picture kinds sample is not beside the source tree"

struct SampleCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t frames;
};
// The README's table.
constexpr SampleCase SampleAvifs[] = {
    {"avif-10bit-alpha.avif", 150, 110, 1},
    {"avif-12bit.avif", 170, 110, 1},
    {"avif-8bit.avif", 200, 130, 1},
    {"avif-sequence-2frames.avif", 128, 96, 2},
};

picturetest::Rgba Reference(const std::string& name)
{
    auto rgba = picturetest::ReadRgbaPng(picturetest::SampleReference(name));
    EXPECT_TRUE(rgba.has_value()) << name;
    return rgba.value_or(picturetest::Rgba{});
}

using picturetest::SameCanvas;

// ---------------------------------------------------------------------------

TEST(AvifDecoderTest, LoadsWithTheLibraryPresent)
{
    std::string why;
    EXPECT_TRUE(AvifDecoderLoaded(&why)) << why;
}

// 0 for every depth: libavif's conversion, 10 and 12 bits scaled to 8 by the
// same call avifdec --depth 8 makes, on the same AV1 decoder (dav1d) as the
// references. Alpha is dropped; the comparison leaves out transparent pixels.
TEST(AvifDecoderTest, SamplePicturesMatchTheirReferencesExactly)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleAvifs) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = ReadAll(SamplePicture(c.name));
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeAvif(bytes, canvas));
        const auto result = Compare(canvas, Reference(c.name));
        EXPECT_TRUE(result.sameSize);
        EXPECT_EQ(result.maxDifference, 0);
    }
}

TEST(AvifDecoderTest, FactsAreTheReadmeTable)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleAvifs) {
        SCOPED_TRACE(c.name);
        const auto facts = ReadAvifFacts(ReadAll(SamplePicture(c.name)));
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->kind, PictureKind::Avif);
        EXPECT_EQ(facts->width, c.width);
        EXPECT_EQ(facts->height, c.height);
        EXPECT_EQ(facts->frames, c.frames);
    }
}

// A grid is put together from its cells; each cell here is the 12-bit 4:4:4
// sample (without chroma subsampling, a cell's edge converts as the picture's
// own edge does).
TEST(AvifDecoderTest, GridIsShownWhole)
{
    SKIP_WITHOUT_SAMPLE();
    const Item tile = ReadItems(ReadAll(SamplePicture("avif-12bit.avif"))).at(1);
    const Bytes grid = Grid(tile, 3, 2, 510, 220);
    PictureCanvas canvas;
    ASSERT_TRUE(DecodeAvif(grid, canvas));
    ASSERT_EQ(canvas.Width(), 510);
    ASSERT_EQ(canvas.Height(), 220);
    const picturetest::Rgba cell = Reference("avif-12bit.avif");
    int worst = 0;
    for (int y = 0; y < 220; ++y) {
        for (int x = 0; x < 510; ++x) {
            const std::uint8_t* want = cell.pixels.data() + ((y % 110) * 170 + x % 170) * 4;
            const std::uint8_t* got = canvas.Row(y) + x * 3;
            worst = std::max({worst, std::abs(got[2] - want[0]), std::abs(got[1] - want[1]),
                              std::abs(got[0] - want[2])});
        }
    }
    EXPECT_EQ(worst, 0);
    const auto facts = ReadAvifFacts(grid);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->width, 510u);
    EXPECT_EQ(facts->height, 220u);
}

// Grids and headers that declare more than the preview shows, and grids of
// more cells than allowed, are refused from the headers, at once, before the
// canvas is made.
TEST(AvifDecoderTest, SizesPastTheBudgetAndTooManyCellsAreRefusedFromTheHeaders)
{
    SKIP_WITHOUT_SAMPLE();
    const Bytes sample = ReadAll(SamplePicture("avif-8bit.avif"));
    const Item tile = ReadItems(sample).at(1);
    Item hugeCell = tile;
    for (Bytes& p : hugeCell.properties) {
        if (std::string(p.begin() + 4, p.begin() + 8) == "ispe")
            p = Ispe(8000, 8000);
    }
    const std::vector<std::pair<const char*, Bytes>> cases = {
        // Cells declaring 8,000 x 8,000 (libavif scales each to that): 16,000 x 16,000.
        {"grid of 4 large cells", Grid(hugeCell, 2, 2, 16000, 16000)},
        // 64 x 64 cells of 200 x 130: 12,800 x 8,320, and more items than allowed.
        {"grid of 4,096 cells", Grid(tile, 64, 64, 12800, 8320)},
        // Within the budget, but as many AV1 decoders as cells.
        {"grid of 529 cells", Grid(tile, 23, 23, 4600, 2990)},
        {"ispe 20,000 x 20,000", WithDeclaredSize(sample, 20000, 20000)},
        {"ispe 9,500 x 9,500", WithDeclaredSize(sample, 9500, 9500)},
        {"ispe 100,000 x 1", WithDeclaredSize(sample, 100000, 1)},
        {"ispe 65,535 x 65,535", WithDeclaredSize(sample, 65535, 65535)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeAvif(bytes, canvas));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(canvas.Bitmap(), nullptr);
    }
}

// The budget is checked on the declared size, and that is the size shown:
// libavif scales an AV1 frame of another size to it.
TEST(AvifDecoderTest, FrameOfAnotherSizeIsShownAtTheDeclaredSize)
{
    SKIP_WITHOUT_SAMPLE();
    const Bytes sample = ReadAll(SamplePicture("avif-8bit.avif"));
    for (const auto& [width, height] : {std::pair{100, 65}, {400, 260}, {200, 131}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeAvif(WithDeclaredSize(sample, static_cast<std::uint32_t>(width),
                                                static_cast<std::uint32_t>(height)),
                               canvas));
        EXPECT_EQ(canvas.Width(), width);
        EXPECT_EQ(canvas.Height(), height);
    }
}

// Colour stored premultiplied (a prem reference from colour to alpha) is shown
// divided by its alpha: the pixel's own colour, as un-premultiplied output
// of libavif gives it.
TEST(AvifDecoderTest, PremultipliedColourIsShownUnpremultiplied)
{
    SKIP_WITHOUT_SAMPLE();
    const Bytes sample = ReadAll(SamplePicture("avif-10bit-alpha.avif"));
    const auto items = ReadItems(sample);
    const std::vector<Item> both{items.at(1), items.at(2)};
    const Bytes plain = WriteAvif(1, both, {{"auxl", 2, {1}}});
    const Bytes premultiplied = WriteAvif(1, both, {{"auxl", 2, {1}}, {"prem", 1, {2}}});

    PictureCanvas asStored, divided;
    ASSERT_TRUE(DecodeAvif(plain, asStored));
    ASSERT_TRUE(DecodeAvif(premultiplied, divided));
    EXPECT_EQ(Compare(asStored, Reference("avif-10bit-alpha.avif")).maxDifference, 0);
    // Where alpha is whole both agree; where it is partial, division only
    // brightens: somewhere the premultiplied reading must be brighter.
    const picturetest::Rgba alpha = Reference("avif-10bit-alpha.avif");
    int brighter = 0;
    for (int y = 0; y < alpha.height; ++y) {
        for (int x = 0; x < alpha.width; ++x) {
            const std::uint8_t a = alpha.pixels[static_cast<std::size_t>(y * alpha.width + x) * 4 + 3];
            for (int c = 0; c < 3; ++c) {
                const int stored = asStored.Row(y)[x * 3 + c];
                const int shown = divided.Row(y)[x * 3 + c];
                if (a == 255) {
                    ASSERT_LE(std::abs(shown - stored), 1) << x << "," << y;
                } else if (a != 0) {
                    ASSERT_GE(shown + 1, stored) << x << "," << y;
                }
                brighter += a != 0 && shown > stored + 1;
            }
        }
    }
    EXPECT_GT(brighter, 0);
}

// Our look at the item boxes: each count at its limit and one past it, in
// every form of each box, and boxes whose sizes do not fit.
TEST(AvifDecoderTest, ItemBoxesAreCountedBeforeLibavifParses)
{
    const auto u16 = [](std::uint32_t v) { Bytes b; Put16(b, v); return b; };
    const auto u32 = [](std::uint32_t v) { Bytes b; Put32(b, v); return b; };
    const auto file = [](const Bytes& metaChildren) {
        return Cat({Box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0}), FullBox("meta", 0, metaChildren),
                    Box("mdat", {1, 2, 3})});
    };
    const auto iinf = [&](std::uint8_t version, std::uint32_t n) {
        return file(FullBox("iinf", version, version == 0 ? u16(n) : u32(n)));
    };
    const auto iloc = [&](std::uint8_t version, std::uint32_t n) {
        return file(FullBox("iloc", version, Cat({{0x44, 0x00}, version < 2 ? u16(n) : u32(n)})));
    };
    const auto ipma = [&](std::uint32_t n) { return file(Box("iprp", FullBox("ipma", 0, u32(n)))); };
    // References in two boxes (dimg, auxl) whose counts add up.
    const auto iref = [&](std::uint8_t version, std::uint32_t first, std::uint32_t second) {
        const auto from = version == 0 ? u16(1) : u32(1);
        return file(FullBox("iref", version, Cat({Box("dimg", Cat({from, u16(first)})),
                                                 Box("auxl", Cat({from, u16(second)}))})));
    };
    const Bytes good = iinf(0, 3);
    Bytes largeSize = Cat({{0, 0, 0, 1, 'f', 'r', 'e', 'e'}, u32(0), u32(20), u32(0)});
    Bytes sizePastEnd = good;
    sizePastEnd[sizePastEnd.size() - 11 + 3] = 0x7F;  // the last byte of mdat's size
    const Bytes metaPastEnd = file(Cat({FullBox("iinf", 0, u16(3)), {0, 0, 1, 0, 'i', 'l', 'o', 'c'}}));
    const Bytes sizeBelowHeader = Cat({good, {0, 0, 0, 4, 'f', 'r', 'e', 'e'}});

    const std::vector<std::tuple<const char*, Bytes, bool>> cases = {
        {"iinf v0 at the limit", iinf(0, MaxAvifItems), true},
        {"iinf v0 past it", iinf(0, MaxAvifItems + 1), false},
        {"iinf v1 past it", iinf(1, 0x80000000u), false},
        {"iloc v1 at the limit", iloc(1, MaxAvifItems), true},
        {"iloc v0 past it", iloc(0, MaxAvifItems + 1), false},
        {"iloc v2 past it", iloc(2, 70000), false},
        {"ipma at the limit", ipma(MaxAvifItems), true},
        {"ipma past it", ipma(MaxAvifItems + 1), false},
        {"iref at twice the limit", iref(0, MaxAvifItems, MaxAvifItems), true},
        {"iref past it", iref(1, MaxAvifItems, MaxAvifItems + 1), false},
        {"no meta", Box("ftyp", {'a', 'v', 'i', 'f'}), true},
        {"a 64-bit box size", Cat({good, largeSize}), true},
        {"a last box to the end", Cat({good, {0, 0, 0, 0, 'f', 'r', 'e', 'e', 9, 9}}), true},
        {"a box past the end", sizePastEnd, false},
        {"a box past its meta", metaPastEnd, false},
        {"a box smaller than its header", sizeBelowHeader, false},
        {"a header cut short", Cat({good, {0, 0, 0}}), false},
        {"an iinf too short for its count", file(FullBox("iinf", 0, {})), false},
    };
    for (const auto& [name, bytes, within] : cases) {
        EXPECT_EQ(AvifItemsWithinLimits(bytes), within) << name;
    }
}

TEST(AvifDecoderTest, OtherKindsAndNearMissesAreRefused)
{
    const Bytes plainText{'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'};
    Bytes ftypOnly = Box("ftyp", {'a', 'v', 'i', 'f', 0, 0, 0, 0, 'a', 'v', 'i', 'f', 'm', 'i', 'f', '1'});
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}}, {"text", plainText}, {"ftyp alone", ftypOnly}, {"zeros", Bytes(4096, 0)}};
    if (std::filesystem::exists(picturetest::KindsSample())) {
        for (const char* name : {"nearmiss-gif8.txt", "nearmiss-inline-svg.html", "nearmiss-riff-wave.wav",
                                 "png-plain.png", "webp-lossy.webp", "jpeg-baseline-420.jpg"})
            cases.emplace_back(name, ReadAll(SamplePicture(name)));
    }
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeAvif(bytes, canvas));
        EXPECT_FALSE(ReadAvifFacts(bytes).has_value());
    }
}

// A cut file decodes only when all of the first image's data is still there,
// and then as the whole file does; nothing may be written to the terminal,
// neither by libavif nor by the AV1 decoder.
TEST(AvifDecoderTest, CutFilesAreRefusedQuietlyOrShowTheWholeFirstImage)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleAvifs) {
        SCOPED_TRACE(c.name);
        const Bytes whole = ReadAll(SamplePicture(c.name));
        PictureCanvas full;
        ASSERT_TRUE(DecodeAvif(whole, full));
        testing::internal::CaptureStderr();
        for (std::size_t size = 0; size < whole.size(); size += 5) {
            PictureCanvas canvas;
            if (DecodeAvif(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)), canvas)) {
                EXPECT_TRUE(SameCanvas(canvas, full)) << size;
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// Flipped bytes anywhere: no crash, and a picture that still decodes has the
// size its facts give. (Damaged AV1 data makes dav1d write to standard error.)
TEST(AvifDecoderTest, DamagedFilesNeverCrash)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleAvifs) {
        SCOPED_TRACE(c.name);
        const Bytes whole = ReadAll(SamplePicture(c.name));
        for (std::size_t at = 0; at < whole.size(); at += 3) {
            for (const std::uint8_t flip : {0x01, 0xFF}) {
                Bytes damaged = whole;
                damaged[at] ^= flip;
                PictureCanvas canvas;
                if (DecodeAvif(damaged, canvas)) {
                    const auto facts = ReadAvifFacts(damaged);
                    ASSERT_TRUE(facts.has_value()) << at;
                    EXPECT_EQ(canvas.Width(), static_cast<std::int32_t>(facts->width)) << at;
                    EXPECT_EQ(canvas.Height(), static_cast<std::int32_t>(facts->height)) << at;
                }
            }
        }
    }
}

} // namespace
