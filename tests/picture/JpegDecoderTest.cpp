// Tests of the JPEG decoder: the sample's JPEGs against their references,
// pictures of flat blocks made here (orientation, CMYK, scans, sizes), and
// damaged, cut and hostile streams.

#include "ExifOrientation.h"
#include "JpegDecoder.h"
#include "JpegFixture.h"
#include "SampleReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

using jpegfixture::Build;
using jpegfixture::Bytes;
using jpegfixture::ExifEntry;
using jpegfixture::ExifPayload;
using jpegfixture::ExifSegment;
using jpegfixture::FlatJpeg;
using jpegfixture::Segment;

bool Decode(const Bytes& bytes, PictureCanvas& canvas) { return DecodeJpeg(bytes, canvas); }

// Red, green, blue of the canvas's pixel.
std::array<int, 3> Rgb(PictureCanvas& canvas, int x, int y)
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

picturetest::Rgba Reference(const char* file)
{
    auto rgba = picturetest::ReadRgbaPng(picturetest::KindsSample() / "reference" / file);
    EXPECT_TRUE(rgba.has_value()) << file;
    return rgba.value_or(picturetest::Rgba{});
}

// A 3 x 2-block grey picture, each block its own level, so that any turn or
// mirror (and any shift by a pixel) shows.
int GridLevel(int, int bx, int by) { return 40 + 30 * (bx + 3 * by); }

FlatJpeg Grid()
{
    FlatJpeg picture;
    picture.blocksWide = 3;
    picture.blocksHigh = 2;
    picture.level = GridLevel;
    return picture;
}

// The stored pixel that orientation shows at (x, y), for a storedWidth x
// storedHeight picture: written from what each orientation means, apart from
// the decoder's own placement.
std::pair<int, int> StoredPixelShownAt(int orientation, int x, int y, int storedWidth, int storedHeight)
{
    const int w = storedWidth - 1, h = storedHeight - 1;
    switch (orientation) {
    case 2: return {w - x, y};   // mirrored left to right
    case 3: return {w - x, h - y};
    case 4: return {x, h - y};   // mirrored top to bottom
    case 5: return {y, x};       // transposed
    case 6: return {y, h - x};   // shown top row = stored left column, read bottom up
    case 7: return {w - y, h - x};
    case 8: return {w - y, x};   // shown top row = stored right column, read top down
    default: return {x, y};
    }
}

} // namespace

TEST(JpegDecoderTest, LoadsWithTheLibraryPresent)
{
    std::string why;
    EXPECT_TRUE(JpegDecoderLoaded(&why)) << why;
}

// libjpeg-turbo 2.1.5 made the references (djpeg) and decodes here with the
// same defaults (integer IDCT, fancy upsampling), and the CMYK reference
// rounds C x K / 255 to the nearest: every sample must match exactly.
TEST(JpegDecoderTest, SamplePicturesMatchTheirReferencesExactly)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& sample : SampleJpegs) {
        SCOPED_TRACE(sample.name);
        const Bytes bytes = picturetest::ReadAll(picturetest::SamplePicture(sample.name));
        PictureCanvas canvas;
        ASSERT_TRUE(Decode(bytes, canvas));
        const picturetest::Comparison result = picturetest::Compare(canvas, Reference(sample.reference), 0);
        EXPECT_TRUE(result.sameSize);
        EXPECT_EQ(result.maxDifference, 0);
        EXPECT_EQ(result.pixelsBeyond, 0);

        const std::optional<PictureFacts> facts = ReadJpegFacts(bytes);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->kind, PictureKind::Jpeg);
        EXPECT_EQ(facts->width, sample.width);
        EXPECT_EQ(facts->height, sample.height);
        EXPECT_EQ(facts->frames, 1u);
    }
}

// With its orientation set to 1 the EXIF sample shows the stored pixels,
// which djpeg's sideways reference holds: turning moves pixels and changes none.
TEST(JpegDecoderTest, ExifSampleWithoutItsTurnIsTheStoredReference)
{
    SKIP_WITHOUT_SAMPLE();
    Bytes bytes = picturetest::ReadAll(picturetest::SamplePicture("jpeg-exif-orient6.jpg"));
    const std::array<unsigned char, 4> bigEndian{0x01, 0x12, 0x00, 0x03}, littleEndian{0x12, 0x01, 0x03, 0x00};
    auto tag = std::search(bytes.begin(), bytes.end(), bigEndian.begin(), bigEndian.end());
    const bool big = tag != bytes.end();
    if (!big)
        tag = std::search(bytes.begin(), bytes.end(), littleEndian.begin(), littleEndian.end());
    ASSERT_NE(tag, bytes.end());
    ASSERT_GT(bytes.end() - tag, 10);
    tag[big ? 9 : 8] = 1;  // the SHORT value after tag, type and count
    tag[big ? 8 : 9] = 0;

    PictureCanvas canvas;
    ASSERT_TRUE(Decode(bytes, canvas));
    const picturetest::Comparison result = picturetest::Compare(canvas, Reference("jpeg-exif-orient6.jpg.png"), 0);
    EXPECT_TRUE(result.sameSize);
    EXPECT_EQ(result.maxDifference, 0);
    EXPECT_EQ(ReadJpegFacts(bytes)->width, 100u);
}

// Every orientation, in either byte order, as browsers show it: the canvas
// and the facts take the shown size, every pixel lands where the turn puts it.
TEST(JpegDecoderTest, EveryOrientationIsShownAsBrowsersShowIt)
{
    constexpr int StoredWidth = 24, StoredHeight = 16;
    for (const bool bigEndian : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(::testing::Message() << "orientation " << orientation << (bigEndian ? " MM" : " II"));
            FlatJpeg picture = Grid();
            picture.segments = {ExifSegment(orientation, bigEndian)};
            const Bytes bytes = Build(picture);
            PictureCanvas canvas;
            ASSERT_TRUE(Decode(bytes, canvas));
            const bool swapped = orientation >= 5;
            ASSERT_EQ(canvas.Width(), swapped ? StoredHeight : StoredWidth);
            ASSERT_EQ(canvas.Height(), swapped ? StoredWidth : StoredHeight);
            const auto facts = ReadJpegFacts(bytes);
            ASSERT_TRUE(facts.has_value());
            EXPECT_EQ(facts->width, std::uint32_t(canvas.Width()));
            EXPECT_EQ(facts->height, std::uint32_t(canvas.Height()));
            int wrong = 0;
            for (int y = 0; y < canvas.Height(); ++y) {
                for (int x = 0; x < canvas.Width(); ++x) {
                    const auto [sx, sy] = StoredPixelShownAt(orientation, x, y, StoredWidth, StoredHeight);
                    const int want = GridLevel(0, sx / 8, sy / 8);
                    wrong += Rgb(canvas, x, y) != std::array<int, 3>{want, want, want};
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The first EXIF APP1 decides; an XMP APP1 before it is passed over; an EXIF
// segment without a usable orientation shows the picture as stored.
TEST(JpegDecoderTest, TheFirstExifSegmentDecidesTheOrientation)
{
    Bytes xmp;
    jpegfixture::PutText(xmp, std::string_view("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    const Bytes noOrientation = Segment(0xE1, ExifPayload({{0x010F, 2, 4, 0}}));
    struct Case {
        const char* what;
        std::vector<Bytes> segments;
        int shownWidth;
    };
    const Case cases[] = {
        {"XMP, then EXIF 6", {Segment(0xE1, xmp), ExifSegment(6)}, 16},
        {"EXIF 6, then EXIF 1", {ExifSegment(6), ExifSegment(1)}, 16},
        {"EXIF 1, then EXIF 6", {ExifSegment(1), ExifSegment(6)}, 24},
        {"EXIF without the tag, then EXIF 6", {noOrientation, ExifSegment(6)}, 24},
        {"EXIF 9", {ExifSegment(9)}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlatJpeg picture = Grid();
        picture.segments = c.segments;
        const Bytes bytes = Build(picture);
        PictureCanvas canvas;
        ASSERT_TRUE(Decode(bytes, canvas));
        EXPECT_EQ(canvas.Width(), c.shownWidth);
        EXPECT_EQ(ReadJpegFacts(bytes)->width, std::uint32_t(c.shownWidth));
    }
}

// The EXIF reader, on payloads a camera, an editor or a fuzzer writes: every
// offset is checked, and anything short of a SHORT tag of count 1 holding 1
// to 8 means "as stored".
TEST(JpegDecoderTest, ExifReaderChecksEveryOffset)
{
    const ExifEntry make{0x010F, 2, 6, 0};
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const Bytes two = ExifPayload({make, {0x0112, 3, 1, 8}});
    Bytes badOrder = ExifPayload({{0x0112, 3, 1, 6}});
    badOrder[7] = 'M';  // "IM"
    struct Case {
        const char* what;
        Bytes payload;
        std::optional<int> want;
    };
    const Case cases[] = {
        {"little-endian 6", ExifPayload({{0x0112, 3, 1, 6}}), 6},
        {"big-endian 3", ExifPayload({{0x0112, 3, 1, 3}}, true), 3},
        {"after another tag", two, 8},
        {"IFD0 further on", ExifPayload({{0x0112, 3, 1, 5}}, true, 40), 5},
        {"value 0", ExifPayload({{0x0112, 3, 1, 0}}), 1},
        {"value 9", ExifPayload({{0x0112, 3, 1, 9}}), 1},
        {"type LONG", ExifPayload({{0x0112, 4, 1, 6}}), 1},
        {"count 2", ExifPayload({{0x0112, 3, 2, 6}}), 1},
        {"IFD0 past the end", ExifPayload({{0x0112, 3, 1, 6}}, false, 0xFFFFFFF0u), 1},
        {"IFD0 in its last byte", cut(ExifPayload({{0x0112, 3, 1, 6}}, false, 30), 6 + 31), 1},
        {"entry cut short", cut(two, two.size() - 10), 1},
        {"byte order IM", badOrder, 1},
        {"no IFD entries", ExifPayload({}), 1},
        {"XMP", Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e'}, std::nullopt},
        {"Exif header alone", cut(two, 6), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExifOrientationOf(c.payload), c.want) << c.what;
}

// CMYK without a colour profile, as browsers show it: with Adobe's APP14 the
// stored values are inverted and colour = C x K / 255 on them; without it
// they are inked values, inverted first. A turn applies as to any picture.
TEST(JpegDecoderTest, CmykIsShownAsBrowsersShowIt)
{
    const std::array<int, 4> cmyk{200, 100, 50, 180};
    const auto product = [](int ink, int black) { return (ink * black + 127) / 255; };
    for (const bool adobe : {true, false}) {
        for (const int orientation : {1, 6}) {
            SCOPED_TRACE(::testing::Message() << (adobe ? "Adobe" : "no APP14") << ", orientation " << orientation);
            FlatJpeg picture;
            picture.blocksWide = 2;
            picture.components = 4;
            // The right block's black is full ink (stored 0 or 255).
            picture.level = [&](int c, int bx, int) { return c == 3 && bx == 1 ? (adobe ? 0 : 255) : cmyk[std::size_t(c)]; };
            if (adobe)
                picture.segments.push_back(jpegfixture::AdobeSegment(0));
            picture.segments.push_back(ExifSegment(orientation));
            PictureCanvas canvas;
            ASSERT_TRUE(Decode(Build(picture), canvas));
            const auto v = [&](int c) { return adobe ? cmyk[std::size_t(c)] : 255 - cmyk[std::size_t(c)]; };
            const std::array<int, 3> left{product(v(0), v(3)), product(v(1), v(3)), product(v(2), v(3))};
            if (orientation == 1) {
                ASSERT_EQ(canvas.Width(), 16);
                EXPECT_EQ(Rgb(canvas, 3, 4), left);
                EXPECT_EQ(Rgb(canvas, 12, 4), (std::array<int, 3>{0, 0, 0}));
            } else {
                // Turned a quarter clockwise: the left block is on top.
                ASSERT_EQ(canvas.Width(), 8);
                EXPECT_EQ(Rgb(canvas, 4, 3), left);
                EXPECT_EQ(Rgb(canvas, 4, 12), (std::array<int, 3>{0, 0, 0}));
            }
        }
    }
}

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
