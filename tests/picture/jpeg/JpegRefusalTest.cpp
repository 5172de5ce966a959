// Tests of the JPEG decoder on what it must refuse or survive: many scans,
// sizes past the budget, broken, cut, damaged and hostile streams.

#include "ExifOrientation.h"
#include "JpegDecoder.h"
#include "JpegFixture.h"
#include "JpegSamples.h"
#include "SampleReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace jpegtest;
using namespace jpegfixture;

} // namespace

// Progressive pictures decode as baseline ones do; scans are counted, and a
// stream of many (empty) scans, which costs a walk over every block each, is
// refused quickly: over 1000 scans, or over 64 Mi block visits on a large
// picture. A refused picture never has its bitmap made.
TEST(JpegDecoderTest, ScansAreBounded)
{
    struct Case {
        int blocksWide, blocksHigh, refinements;
        bool decodes;
    };
    const Case cases[] = {
        {3, 2, 0, true},
        {3, 2, 1, true},
        {1, 1, 998, true},  // 1000 scans: DC, AC, 998 DC refinements
        {1, 1, 999, false},
        {1, 1, 5000, false},
        {512, 256, 600, false},  // 131,072 blocks a scan: past 64 Mi visits at the 513th scan
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.blocksWide << " x " << c.blocksHigh << " blocks, "
                                          << c.refinements << " refinement scans");
        FlatJpeg picture = Grid();
        picture.blocksWide = c.blocksWide;
        picture.blocksHigh = c.blocksHigh;
        picture.level = [](int, int bx, int by) { return GridLevel(0, bx % 3, by % 2); };
        picture.progressive = true;
        picture.refinementScans = c.refinements;
        const Bytes bytes = Build(picture);
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Decode(bytes, canvas), c.decodes);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        if (!c.decodes) {
            EXPECT_EQ(canvas.Bitmap(), nullptr);
            continue;
        }
        for (int by = 0; by < c.blocksHigh; ++by) {
            for (int bx = 0; bx < c.blocksWide; ++bx) {
                const int want = GridLevel(0, bx % 3, by % 2);
                EXPECT_EQ(Rgb(canvas, 8 * bx + 3, 8 * by + 5), (std::array<int, 3>{want, want, want}));
            }
        }
    }
}

// Sizes past the preview's budget, as shown, and multi-scan pictures whose
// coefficients alone would pass 320 MiB, are refused from their headers,
// before any pixel is decoded or the bitmap made.
TEST(JpegDecoderTest, HugeClaimsAreRefusedAtOnce)
{
    struct Case {
        const char* what;
        unsigned width, height;
        int components;
        bool progressive;
    };
    const Case cases[] = {
        {"65535 x 65535", 65535, 65535, 1, false},
        {"65535 x 65535 progressive", 65535, 65535, 3, true},
        {"16384 x 5462, one row past the budget", 16384, 5462, 1, false},
        {"9000 x 9000 progressive 4:4:4, 486 MB of coefficients", 9000, 9000, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlatJpeg picture;
        picture.components = c.components;
        picture.progressive = c.progressive;
        picture.declaredSize = {{c.width, c.height}};
        const Bytes bytes = Build(picture);
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Decode(bytes, canvas));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ(canvas.Bitmap(), nullptr);
        // The facts say what the headers claim.
        const auto facts = ReadJpegFacts(bytes);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->width, c.width);
    }
}

namespace {

// The offset just past the first scan header: where the picture's data begins.
std::size_t FirstScanData(const Bytes& bytes)
{
    for (std::size_t i = 2; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            return i + 2 + (std::size_t{bytes[i + 2]} << 8 | bytes[i + 3]);
    }
    return bytes.size();
}

// Decodes bytes and checks what any outcome must keep: a decoded picture has
// the size its facts give. Returns whether it decoded.
bool DecodeAgreeingWithFacts(const Bytes& bytes, PictureCanvas& canvas)
{
    const bool decoded = Decode(bytes, canvas);
    if (decoded) {
        const auto facts = ReadJpegFacts(bytes);
        EXPECT_TRUE(facts.has_value());
        if (facts) {
            EXPECT_EQ(facts->width, std::uint32_t(canvas.Width()));
            EXPECT_EQ(facts->height, std::uint32_t(canvas.Height()));
        }
    }
    return decoded;
}

bool DecodeAgreeingWithFacts(const Bytes& bytes)
{
    PictureCanvas canvas;
    return DecodeAgreeingWithFacts(bytes, canvas);
}

Bytes Prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)); }

// The grid with the given frame marker and precision byte.
Bytes GridWithFrame(unsigned char marker, unsigned char precision)
{
    Bytes bytes = Build(Grid());
    const std::array<unsigned char, 2> sof{0xFF, 0xC0};
    const auto at = std::search(bytes.begin(), bytes.end(), sof.begin(), sof.end());
    at[1] = marker;
    at[4] = precision;
    return bytes;
}

} // namespace

// Not a JPEG, or a JPEG libjpeg-turbo cannot show: refused. Facts are read
// wherever the headers up to the first scan can be walked.
TEST(JpegDecoderTest, BrokenOrUnsupportedStreamsAreRefused)
{
    FlatJpeg twoComponents = Grid();
    twoComponents.components = 2;
    FlatJpeg noHeight = Grid();
    noHeight.declaredSize = {{24, 0}};
    Bytes frameless{0xFF, 0xD8};
    const Bytes scanHeader = Segment(0xDA, {1, 1, 0, 0, 63, 0});
    frameless.insert(frameless.end(), scanHeader.begin(), scanHeader.end());
    frameless.insert(frameless.end(), {0x00, 0xFF, 0xD9});
    Bytes longSegment{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0};
    jpegfixture::PutText(longSegment, "Exif");
    struct Case {
        const char* what;
        Bytes bytes;
        bool hasFacts;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"SOI alone", {0xFF, 0xD8}, false},
        {"SOI, EOI", {0xFF, 0xD8, 0xFF, 0xD9}, false},
        {"PNG signature", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, false},
        {"no frame header before the scan", frameless, false},
        {"a segment longer than the data", longSegment, false},
        {"height 0", Build(noHeight), false},
        {"two components", Build(twoComponents), true},
        {"lossless (SOF3)", GridWithFrame(0xC3, 8), true},
        {"12-bit samples", GridWithFrame(0xC1, 12), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCanvas canvas;
        EXPECT_FALSE(Decode(c.bytes, canvas));
        EXPECT_EQ(ReadJpegFacts(c.bytes).has_value(), c.hasFacts);
    }
}

TEST(JpegDecoderTest, SampleNearMissesAndOtherKindsAreRefused)
{
    SKIP_WITHOUT_SAMPLE();
    for (const char* name : {"nearmiss-gif8.txt", "nearmiss-inline-svg.html", "nearmiss-riff-wave.wav",
                             "png-plain.png", "gif-plain.gif", "webp-lossy.webp", "bmp-24bit.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        ASSERT_FALSE(bytes.empty());
        PictureCanvas canvas;
        EXPECT_FALSE(Decode(bytes, canvas));
        EXPECT_FALSE(ReadJpegFacts(bytes).has_value());
    }
}

// What libjpeg-turbo passes over, as browsers do, is passed over here too:
// fill bytes and stray bytes between segments, data after the picture
// (another scan after a one-scan picture, which jpeg_finish_decompress would
// refuse), corrupt scan data.
TEST(JpegDecoderTest, WhatLibjpegPassesOverStillShowsThePicture)
{
    const Bytes grid = Build(Grid());
    const std::size_t scanData = FirstScanData(grid);
    const Bytes frameMarker{0xFF, 0xC0};
    const auto frameAt = std::size_t(std::search(grid.begin(), grid.end(), frameMarker.begin(), frameMarker.end()) - grid.begin());

    Bytes padded = grid;
    padded.insert(padded.begin() + std::ptrdiff_t(frameAt), {0xFF, 0xFF, 0xFF});
    Bytes stray = grid;
    stray.insert(stray.begin() + std::ptrdiff_t(frameAt), {0x00, 0x42, 0xFF, 0x00});
    Bytes moreScans = grid;
    moreScans.resize(moreScans.size() - 2);  // before EOI
    moreScans.insert(moreScans.end(), grid.begin() + std::ptrdiff_t(FirstScanData(grid)) - 10, grid.end());
    Bytes trailing = grid;
    jpegfixture::PutText(trailing, "trailing bytes");
    Bytes noEnd = grid;
    noEnd.resize(noEnd.size() - 2);
    Bytes corrupt = grid;
    corrupt[scanData + 1] ^= 0x5A;
    for (const auto& [what, bytes, exact] : {std::tuple{"fill bytes", padded, true}, {"stray bytes", stray, true},
                                              {"another scan", moreScans, true}, {"trailing bytes", trailing, true},
                                              {"no EOI", noEnd, true}, {"corrupt scan data", corrupt, false}}) {
        SCOPED_TRACE(what);
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeAgreeingWithFacts(bytes, canvas));
        EXPECT_EQ(canvas.Width(), 24);
        const int last = GridLevel(0, 2, 1);
        if (exact) {
            EXPECT_EQ(Rgb(canvas, 23, 15), (std::array<int, 3>{last, last, last}));
        }
    }
}

// A stream cut before its first scan's data is refused. Cut later, it shows
// what libjpeg-turbo decoded before the cut, as browsers show a partial JPEG;
// the rest is as libjpeg-turbo fills missing data (grey in a baseline
// picture, the coarser scans in a progressive one).
TEST(JpegDecoderTest, CutStreamsShowTheirDecodedPart)
{
    FlatJpeg baseline = Grid();
    baseline.segments = {ExifSegment(6)};
    FlatJpeg progressive = baseline;
    progressive.progressive = true;
    progressive.refinementScans = 2;
    for (const FlatJpeg& picture : {baseline, progressive}) {
        const Bytes bytes = Build(picture);
        const std::size_t scanData = FirstScanData(bytes);
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            SCOPED_TRACE(::testing::Message() << "cut at " << size << " of " << bytes.size());
            EXPECT_EQ(DecodeAgreeingWithFacts(Prefix(bytes, size)), size > scanData);
        }
    }
}

TEST(JpegDecoderTest, CutSamplesShowTheirDecodedPart)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& sample : SampleJpegs) {
        SCOPED_TRACE(sample.name);
        const Bytes bytes = picturetest::ReadAll(picturetest::SamplePicture(sample.name));
        const std::size_t scanData = FirstScanData(bytes);
        for (std::size_t size = 0; size < bytes.size(); size += size < scanData + 8 ? 1 : 23)
            EXPECT_EQ(DecodeAgreeingWithFacts(Prefix(bytes, size)), size > scanData) << "cut at " << size;
    }
    // A baseline picture cut at three quarters shows its top rows exactly.
    const Bytes bytes = picturetest::ReadAll(picturetest::SamplePicture("jpeg-baseline-444.jpg"));
    PictureCanvas canvas;
    ASSERT_TRUE(Decode(Prefix(bytes, bytes.size() * 3 / 4), canvas));
    const picturetest::Rgba reference = Reference("jpeg-baseline-444.jpg.png");
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* want = reference.pixels.data() + 4 * (std::size_t(y) * std::size_t(reference.width) + std::size_t(x));
            wrong += Rgb(canvas, x, y) != std::array<int, 3>{want[0], want[1], want[2]};
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Flipped bits anywhere never crash; a picture that still decodes has the
// size its facts give.
TEST(JpegDecoderTest, FlippedBitsNeverCrash)
{
    FlatJpeg picture = Grid();
    picture.segments = {ExifSegment(7, true), jpegfixture::AdobeSegment(1)};
    picture.progressive = true;
    picture.refinementScans = 3;
    const Bytes bytes = Build(picture);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged = bytes;
            damaged[i] ^= static_cast<unsigned char>(1 << bit);
            DecodeAgreeingWithFacts(damaged);
        }
    }
}

// Every header byte of each sample, and some of its coded data, flipped.
TEST(JpegDecoderTest, DamagedSamplesNeverCrash)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& sample : SampleJpegs) {
        SCOPED_TRACE(sample.name);
        const Bytes bytes = picturetest::ReadAll(picturetest::SamplePicture(sample.name));
        const std::size_t scanData = FirstScanData(bytes);
        for (std::size_t i = 2; i < bytes.size(); i += i < scanData ? 1 : 31) {
            Bytes damaged = bytes;
            damaged[i] ^= i % 2 == 0 ? 0xFF : 0x10;
            DecodeAgreeingWithFacts(damaged);
        }
    }
}
