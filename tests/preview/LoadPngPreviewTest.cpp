#include "Support.h"

#include "DrawingSurface.h"
#include "PictureBox.h"
#include "QtPictures.h"
#include "PngFixture.h"
#include "TempDir.h"
#include "modPNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

namespace {

using previewtest::Bytes;
using testsupport::TempDir;

struct Held {
    int objects;
    int dcs;
    int files;
    bool operator==(const Held&) const = default;
};

// Taken after the box exists: its own DC and bitmap are not the preview's.
Held HeldNow() { return {platform::LiveObjectCount(), platform::LiveDCCount(), previewtest::OpenFileCount()}; }

std::string Describe(const pngfixture::Fixture& s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " type " + std::to_string(s.colorType) +
           " depth " + std::to_string(s.bitDepth) + (s.interlaced ? " interlaced" : "") + (s.withTrns ? " tRNS" : "");
}

// The box holds exactly the fixture's picture, one pixel for one pixel,
// upright and unmirrored (the fixture's pattern differs between neighbours).
::testing::AssertionResult ShowsFixture(const platform::PictureBox& box, const pngfixture::Fixture& fixture)
{
    if (box.WidthPixels() != fixture.width || box.HeightPixels() != fixture.height)
        return ::testing::AssertionFailure() << "box is " << box.WidthPixels() << "x" << box.HeightPixels();
    if (box.Width() != fixture.width * platform::TwipsPerPixel || box.Height() != fixture.height * platform::TwipsPerPixel)
        return ::testing::AssertionFailure() << "box is " << box.Width() << "x" << box.Height() << " twips";
    const QImage image = platform::ImageOfBox(box);
    if (image.width() != fixture.width || image.height() != fixture.height)
        return ::testing::AssertionFailure() << "image is " << image.width() << "x" << image.height();
    for (std::int32_t y = 0; y < fixture.height; ++y) {
        for (std::int32_t x = 0; x < fixture.width; ++x) {
            std::uint8_t r, g, b;
            pngfixture::Rgb8(fixture, x, y, r, g, b);
            const QRgb shown = image.pixel(x, y);
            if (qRed(shown) != r || qGreen(shown) != g || qBlue(shown) != b)
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << qRed(shown) << "," << qGreen(shown) << ","
                       << qBlue(shown) << ", expected " << int{r} << "," << int{g} << "," << int{b};
        }
    }
    return ::testing::AssertionSuccess();
}

// Every colour type and bit depth, with and without tRNS, plain and
// interlaced, in a 1-pixel-wide size (bitmap stride 4 against 3 bytes a row)
// and an odd size with padded rows. 16-bit samples are scaled with rounding
// (png_set_scale_16), which is what pngfixture::Rgb8 computes, so the
// comparison is exact for every kind.
TEST(LoadPngPreview, EveryKindOfPngShowsItsTruePicture)
{
    struct Kind {
        int colorType;
        int bitDepth;
    };
    const Kind kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                          {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    const std::pair<int, int> sizes[] = {{1, 6}, {13, 9}};
    TempDir dir;
    platform::PictureBox box;
    std::uint32_t seed = 1;
    for (const Kind& kind : kinds) {
        for (const bool trns : {false, true}) {
            if (trns && (kind.colorType == 4 || kind.colorType == 6))
                continue; // alpha types carry no tRNS
            for (const bool interlaced : {false, true}) {
                for (const auto& [width, height] : sizes) {
                    pngfixture::Fixture fixture;
                    fixture.width = width;
                    fixture.height = height;
                    fixture.colorType = kind.colorType;
                    fixture.bitDepth = kind.bitDepth;
                    fixture.interlaced = interlaced;
                    fixture.withTrns = trns;
                    fixture.seed = seed++;
                    SCOPED_TRACE(Describe(fixture));
                    const std::string path = dir.File("kind.png");
                    ASSERT_TRUE(pngfixture::Write(path, fixture));
                    const Held before = HeldNow();
                    ASSERT_TRUE(modPNG::LoadPngPreview(path, box));
                    EXPECT_EQ(HeldNow(), before);
                    EXPECT_TRUE(ShowsFixture(box, fixture));
                }
            }
        }
    }
}

// The box grows past its first size for a larger picture and shrinks again
// for a smaller one; nothing is scaled or clipped.
TEST(LoadPngPreview, SecondPreviewReplacesTheFirst)
{
    TempDir dir;
    pngfixture::Fixture large;
    large.width = 40;
    large.height = 30;
    large.seed = 7;
    pngfixture::Fixture small;
    small.width = 3;
    small.height = 2;
    small.colorType = 6;
    small.seed = 8;
    ASSERT_TRUE(pngfixture::Write(dir.File("large.png"), large));
    ASSERT_TRUE(pngfixture::Write(dir.File("small.png"), small));

    platform::PictureBox box(20, 10);
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("large.png"), box));
    EXPECT_TRUE(ShowsFixture(box, large));
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("small.png"), box));
    EXPECT_TRUE(ShowsFixture(box, small));
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("large.png"), box));
    EXPECT_TRUE(ShowsFixture(box, large));
}

// A wide picture right after a tall one: a resize in two steps would pass
// through a 20000 x 20000 image, past what the drawing surface makes.
TEST(LoadPngPreview, WidePictureAfterTallOneShowsAtOnce)
{
    TempDir dir;
    pngfixture::Fixture tall;
    tall.width = 1;
    tall.height = 20000;
    tall.colorType = 0;
    pngfixture::Fixture wide = tall;
    wide.width = 20000;
    wide.height = 1;
    ASSERT_TRUE(pngfixture::Write(dir.File("tall.png"), tall));
    ASSERT_TRUE(pngfixture::Write(dir.File("wide.png"), wide));

    platform::PictureBox box(20, 10);
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("tall.png"), box));
    EXPECT_TRUE(ShowsFixture(box, tall));
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("wide.png"), box));
    EXPECT_TRUE(ShowsFixture(box, wide));
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("tall.png"), box));
    EXPECT_TRUE(ShowsFixture(box, tall));
}

// Every way a file can fail: the result is False, the box keeps the picture
// it showed, and no bitmap, device context or file stays open.
TEST(LoadPngPreview, FailuresLeaveTheBoxAsItWasAndReleaseEverything)
{
    TempDir dir;
    pngfixture::Fixture fixture;
    fixture.width = 24;
    fixture.height = 16;
    const Bytes good = pngfixture::Encode(fixture);
    ASSERT_FALSE(good.empty());
    const auto cut = [&](std::size_t length) { return Bytes(good.begin(), good.begin() + static_cast<long>(length)); };
    Bytes badIdatCrc = good;
    badIdatCrc[good.size() - 12 - 1] ^= 0xff; // last byte of the IDAT chunk's CRC

    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
        {"partial signature", cut(7)},
        {"signature only", cut(8)},
        {"cut inside IHDR", cut(20)},
        {"cut inside IDAT", cut(good.size() - 30)},
        {"no IEND", cut(good.size() - 12)},
        {"bad IDAT CRC", badIdatCrc},
        {"zero width", previewtest::Concat({previewtest::Signature(), previewtest::Ihdr(0, 5, 8, 2),
                                            previewtest::Chunk("IEND", {})})},
        {"bit depth 3", previewtest::Concat({previewtest::Signature(), previewtest::Ihdr(4, 4, 3, 0),
                                             previewtest::Chunk("IEND", {})})},
        {"no image data", previewtest::Concat({previewtest::Signature(), previewtest::Ihdr(4, 4, 8, 2),
                                               previewtest::Chunk("IEND", {})})},
        {"palette without PLTE", previewtest::Concat({previewtest::Signature(), previewtest::Ihdr(4, 4, 8, 3),
                                                      previewtest::Chunk("IDAT", previewtest::Deflate(Bytes(20, 0))),
                                                      previewtest::Chunk("IEND", {})})},
    };

    pngfixture::Fixture shown;
    shown.width = 5;
    shown.height = 4;
    shown.seed = 3;
    ASSERT_TRUE(pngfixture::Write(dir.File("shown.png"), shown));
    platform::PictureBox box;
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("shown.png"), box));
    const QImage before = platform::ImageOfBox(box);
    const Held held = HeldNow();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.bin");
        ASSERT_TRUE(pngfixture::WriteBytes(path, c.content));
        EXPECT_FALSE(modPNG::LoadPngPreview(path, box));
        EXPECT_EQ(platform::ImageOfBox(box), before);
        EXPECT_EQ(HeldNow(), held);
    }
    for (const std::string& path : {dir.File("missing.png"), dir.Path(), std::string(),
                                    dir.File("shown.png") + std::string(1, '\0') + "x"}) {
        SCOPED_TRACE("path '" + path + "'");
        EXPECT_FALSE(modPNG::LoadPngPreview(path, box));
        EXPECT_EQ(platform::ImageOfBox(box), before);
        EXPECT_EQ(HeldNow(), held);
    }
}

// Counts the bytes the preview reads: the work a hostile file can cause
// shows there, whatever else the machine is doing.
class CountingSource final : public modPNG::PngSource {
public:
    explicit CountingSource(const Bytes& bytes) : inner_(bytes) {}
    std::ptrdiff_t Read(void* buffer, std::size_t size) override
    {
        const std::ptrdiff_t got = inner_.Read(buffer, size);
        if (got > 0)
            read += static_cast<std::size_t>(got);
        return got;
    }
    std::size_t read = 0;

private:
    modPNG::MemorySource inner_;
};

// Processor time this thread spends on one preview: unlike the time on the
// clock, other processes do not add to it.
double ThreadSecondsFor(const std::string& path, platform::PictureBox& box, bool& result)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    result = modPNG::LoadPngPreview(path, box);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

// Headers that claim more than the preview may hold are refused before any
// row is made. (Peak memory is checked on the command-line tool, where it can
// be measured per process.)
TEST(LoadPngPreview, OversizedHeadersAreRefusedAtOnce)
{
    TempDir dir;
    const Bytes someData = previewtest::Chunk("IDAT", previewtest::Deflate(Bytes(64, 0)));
    const struct {
        std::uint32_t width, height;
    } sizes[] = {
        {100000, 100000},
        {16384, 5462}, // 49152-byte rows: just over 256 MiB
        {1000000, 1000000},
        {2000000, 1}, // beyond libpng's limit on a side
    };
    platform::PictureBox box;
    const QImage before = platform::ImageOfBox(box);
    const Held held = HeldNow();
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const Bytes file = previewtest::Concat({previewtest::Signature(), previewtest::Ihdr(size.width, size.height, 8, 2),
                                                someData, previewtest::Chunk("IEND", {})});
        const std::string path = dir.File("huge.png");
        ASSERT_TRUE(pngfixture::WriteBytes(path, file));
        EXPECT_FALSE(modPNG::LoadPngPreview(path, box));
        // Refused on the header: no byte of image data was read.
        CountingSource source(file);
        EXPECT_FALSE(modPNG::LoadPngPreviewFrom(source, box));
        EXPECT_LE(source.read, previewtest::Signature().size() + 25 + 8);
        EXPECT_EQ(platform::ImageOfBox(box), before);
        EXPECT_EQ(HeldNow(), held);
    }
}

// Compressed ancillary chunks that would inflate to hundreds of megabytes are passed over
// unread: the picture itself still shows, at once.
TEST(LoadPngPreview, CompressedChunkBombsAreNotInflated)
{
    TempDir dir;
    const Bytes bomb = previewtest::Deflate({}, std::uint64_t{1} << 28);
    // Keyword, its terminator and compression method 0, then the stream.
    const auto compressed = [&](const Bytes& keyword) {
        Bytes data = keyword;
        data.resize(keyword.size() + 2 + bomb.size());
        std::copy(bomb.begin(), bomb.end(), data.end() - std::ptrdiff_t(bomb.size()));
        return data;
    };
    const Bytes zTXt = compressed({'C', 'o', 'm', 'm', 'e', 'n', 't'});
    const Bytes iCCP = compressed({'P', 'r', 'o', 'f', 'i', 'l', 'e'});
    const Bytes image = previewtest::RawRgbPng(6, 4);
    // Insert the chunk right after IHDR (8 signature bytes + 25 IHDR bytes).
    const auto withChunk = [&](const char (&type)[5], const Bytes& data) {
        Bytes out(image.begin(), image.begin() + 33);
        const Bytes chunk = previewtest::Chunk(type, data);
        out.insert(out.end(), chunk.begin(), chunk.end());
        out.insert(out.end(), image.begin() + 33, image.end());
        return out;
    };
    platform::PictureBox box;
    for (const auto& [name, file] : {std::pair{"zTXt", withChunk("zTXt", zTXt)}, std::pair{"iCCP", withChunk("iCCP", iCCP)}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File("bomb.png");
        ASSERT_TRUE(pngfixture::WriteBytes(path, file));
        bool result = false;
        EXPECT_LT(ThreadSecondsFor(path, box, result), 0.25);
        ASSERT_TRUE(result);
        ASSERT_EQ(box.WidthPixels(), 6);
        ASSERT_EQ(box.HeightPixels(), 4);
        EXPECT_EQ(platform::ImageOfBox(box).pixel(5, 3), qRgb(5, 3, 5 ^ 3));
    }
}

// Image data that goes on after the last row is inflated by libpng to its
// end; a file whose compressed stream carries more than a few kilobytes of
// such surplus is refused before it costs seconds. A few bytes of surplus,
// as some writers leave, are harmless.
TEST(LoadPngPreview, SurplusImageDataIsRefusedEarly)
{
    TempDir dir;
    platform::PictureBox box;
    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("some.png"), previewtest::RawRgbPng(7, 5, 100)));
    ASSERT_TRUE(modPNG::LoadPngPreview(dir.File("some.png"), box));
    EXPECT_EQ(platform::ImageOfBox(box).pixel(6, 4), qRgb(6, 4, 6 ^ 4));

    const QImage before = platform::ImageOfBox(box);
    const Held held = HeldNow();
    const Bytes surplus = previewtest::RawRgbPng(7, 5, std::uint64_t{1} << 28);
    ASSERT_TRUE(pngfixture::WriteBytes(dir.File("surplus.png"), surplus));
    EXPECT_FALSE(modPNG::LoadPngPreview(dir.File("surplus.png"), box));
    // Refused within a few kilobytes of the surplus, not at its end.
    CountingSource source(surplus);
    EXPECT_FALSE(modPNG::LoadPngPreviewFrom(source, box));
    EXPECT_LT(source.read, 32u * 1024);
    EXPECT_GT(surplus.size(), 200u * 1024);
    EXPECT_EQ(platform::ImageOfBox(box), before);
    EXPECT_EQ(HeldNow(), held);
}

} // namespace
