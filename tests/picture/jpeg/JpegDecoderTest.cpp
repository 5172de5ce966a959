// Tests of the JPEG decoder: the sample's JPEGs against their references,
// and pictures of flat blocks made here (orientation, EXIF, CMYK). Scans,
// sizes and damaged, cut and hostile streams are in JpegRefusalTest.cpp.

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
