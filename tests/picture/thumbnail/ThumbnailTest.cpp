// Thumbnails: the size a picture is drawn at, every kind made small with its
// colours kept, a JPEG decoded at a reduced scale, and every refusal.

#include "ThumbnailFixture.h"

#include "BoxShrink.h"
#include "DrawingSurface.h"
#include "JpegDecoder.h"
#include "PictureCanvas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace thumbnailfixture;

#define SKIP_WITHOUT_SAMPLE()                                  \
    if (!std::filesystem::exists(picturetest::KindsSample())) \
    GTEST_SKIP() << "no picture sample at " << picturetest::KindsSample()

// What every outcome keeps to, made or not: a thumbnail exactly when there is
// no failure, a reason exactly when there is one, and a made thumbnail of the
// size its facts fit and of that many pixels.
void ExpectConsistent(const ThumbnailOutcome& outcome, std::int32_t box)
{
    ASSERT_EQ(outcome.thumbnail.has_value(), outcome.failure == ThumbnailFailure::None);
    EXPECT_EQ(outcome.reason.empty(), outcome.failure == ThumbnailFailure::None);
    EXPECT_EQ(outcome.reason.find_first_of("\r\n"), std::string::npos);
    if (!outcome.thumbnail)
        return;
    ASSERT_TRUE(outcome.facts);
    const ThumbnailSize size = FitWithin(outcome.facts->width, outcome.facts->height, box);
    EXPECT_EQ(outcome.thumbnail->width, size.width);
    EXPECT_EQ(outcome.thumbnail->height, size.height);
    EXPECT_EQ(outcome.thumbnail->Bytes(), std::size_t(size.width) * size.height * 3);
}

// Every pixel away from the middle shows its half's colour.
void ExpectHalves(const Thumbnail& t, const Rgb& left, const Rgb& right, int tolerance)
{
    const int margin = 2;  // the columns where the halves blend
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            if (std::abs(2 * x + 1 - t.width) <= 2 * margin)
                continue;
            const Rgb expected = 2 * x + 1 < t.width ? left : right;
            ASSERT_LE(Difference(At(t, x, y), expected), tolerance) << "pixel " << x << ", " << y;
        }
}

TEST(FitWithinTest, KeepsProportionsShrinksAndEnlargesAtMostTwice)
{
    const struct {
        std::int64_t width, height;
        std::int32_t box;
        std::int32_t expectedWidth, expectedHeight;
    } table[] = {
        {1, 1, 128, 2, 2},             // enlarged twice, no more
        {16, 16, 160, 32, 32},
        {100, 50, 128, 128, 64},       // enlarged only as far as the box
        {64, 64, 128, 128, 128},       // exactly twice, exactly the box
        {128, 128, 128, 128, 128},
        {4000, 3000, 128, 128, 96},
        {3000, 4000, 160, 120, 160},
        {1, 10000, 128, 1, 128},       // a side never below 1
        {70000, 1, 128, 128, 1},
        {std::int64_t{1} << 40, 3, 128, 128, 1},
        {1000, 999, 128, 128, 128},    // 127.87 rounds to the nearest
        {1000, 995, 128, 128, 127},    // 127.36
        {3, 2, 4, 4, 3},               // 2.67 rounds up
        {0, 10, 128, 0, 0},
        {10, -1, 128, 0, 0},
        {10, 10, 0, 0, 0},
        {10, 10, -5, 0, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height) + " in " + std::to_string(row.box));
        const ThumbnailSize size = FitWithin(row.width, row.height, row.box);
        EXPECT_EQ(size.width, row.expectedWidth);
        EXPECT_EQ(size.height, row.expectedHeight);
    }
}

TEST(BoxShrinkTest, AveragesEachBlockAndTheOddLastRowAndColumnAlone)
{
    // 3 x 3: the blocks are 2 x 2, 1 x 2 (last column), 2 x 1 (last row), 1 x 1.
    cDIBSection source;
    ASSERT_TRUE(source.Create(3, 3));
    const int values[3][3] = {{10, 20, 200}, {30, 41, 100}, {7, 9, 255}};  // picture rows, top first
    for (int y = 0; y < 3; ++y) {
        std::uint8_t* row = source.DIBSectionBitsPtr() + (2 - y) * source.BytesPerScanLine();  // bottom-up
        for (int x = 0; x < 3; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<std::uint8_t>(values[y][x]);
    }
    const auto halved = HalveByAveraging(source);
    ASSERT_TRUE(halved);
    ASSERT_EQ(halved->Width(), 2);
    ASSERT_EQ(halved->Height(), 2);
    const auto at = [&](int x, int y) {
        return int(halved->DIBSectionBitsPtr()[(1 - y) * halved->BytesPerScanLine() + 3 * x]);
    };
    EXPECT_EQ(at(0, 0), 25);   // (10 + 20 + 30 + 41 + 2) / 4
    EXPECT_EQ(at(1, 0), 150);  // (200 + 100 + 1) / 2
    EXPECT_EQ(at(0, 1), 8);    // (7 + 9 + 1) / 2
    EXPECT_EQ(at(1, 1), 255);
    EXPECT_EQ(HalvedSide(1), 1);
    EXPECT_EQ(HalvedSide(7), 4);
}

TEST(ThumbnailTest, EveryKindKeepsItsHalvesShrunkOrEnlarged)
{
    const int objects = platform::LiveObjectCount();
    const int dcs = platform::LiveDCCount();
    for (const KindPicture& picture : EveryKind()) {
        ASSERT_FALSE(picture.bytes.empty());
        for (const std::int32_t box : {32, 160, 13}) {
            SCOPED_TRACE(std::string(KindName(picture.kind)) + " in " + std::to_string(box));
            const ThumbnailOutcome outcome = MakeThumbnail(picture.bytes, box);
            ASSERT_EQ(outcome.failure, ThumbnailFailure::None) << outcome.reason;
            EXPECT_EQ(outcome.kind, picture.kind);
            ASSERT_TRUE(outcome.facts);
            EXPECT_EQ(outcome.facts->width, std::uint32_t(kWidth));
            EXPECT_EQ(outcome.facts->height, std::uint32_t(kHeight));
            ExpectConsistent(outcome, box);
            ExpectHalves(*outcome.thumbnail, picture.left, picture.right, picture.tolerance);
        }
    }
    // Every bitmap and device context of the way goes before the outcome is handed back.
    EXPECT_EQ(platform::LiveObjectCount(), objects);
    EXPECT_EQ(platform::LiveDCCount(), dcs);
}

TEST(ThumbnailTest, TurnedJpegIsShownAsItsExifSays)
{
    // Orientation 6 turns the picture a quarter clockwise: the stored left
    // half is shown on top.
    const ThumbnailOutcome outcome = MakeThumbnail(Jpeg(6), 32);
    ASSERT_EQ(outcome.failure, ThumbnailFailure::None) << outcome.reason;
    ASSERT_EQ(outcome.thumbnail->width, 21);
    ASSERT_EQ(outcome.thumbnail->height, 32);
    const Thumbnail& t = *outcome.thumbnail;
    for (int x = 0; x < t.width; ++x) {
        EXPECT_LE(Difference(At(t, x, 2), JpegColour(kLeftYcc)), 3);
        EXPECT_LE(Difference(At(t, x, t.height - 3), JpegColour(kRightYcc)), 3);
    }
}

// A JPEG of 2048 x 1536 in flat 8 x 8 blocks of many levels: a scaled decode
// keeps each block's level exactly, so the thumbnail from it and the one from
// the whole picture differ only by how their reductions round.
jpegfixture::FlatJpeg LargeGrid()
{
    jpegfixture::FlatJpeg plan;
    plan.blocksWide = 256;
    plan.blocksHigh = 192;
    plan.components = 3;
    plan.level = [](int c, int bx, int by) { return 30 + (bx * 7 + by * 13 + c * 50) % 190; };
    return plan;
}

TEST(ThumbnailJpegTest, ScaledDecodeTakesTheSmallestScaleThatCoversTheSize)
{
    const Bytes plain = jpegfixture::Build(LargeGrid());
    jpegfixture::FlatJpeg turnedPlan = LargeGrid();
    turnedPlan.segments.push_back(jpegfixture::ExifSegment(6));
    const Bytes turned = jpegfixture::Build(turnedPlan);
    const struct {
        const Bytes* bytes;
        std::int32_t minWidth, minHeight;
        std::int32_t width, height;  // of the canvas, as shown
    } table[] = {
        {&plain, 128, 96, 256, 192},     // 1/8
        {&plain, 0, 0, 256, 192},
        {&plain, 257, 10, 512, 384},     // 2/8
        {&plain, 10, 1000, 1536, 1152},  // 6/8
        {&plain, 2048, 1536, 2048, 1536},
        {&plain, 5000, 1, 2048, 1536},   // no scale covers it: the whole picture
        {&turned, 200, 300, 384, 512},   // the shown size counts: 1536 x 2048 at 2/8
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.minWidth) + " x " + std::to_string(row.minHeight));
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeJpegScaled(*row.bytes, canvas, row.minWidth, row.minHeight));
        EXPECT_EQ(canvas.Width(), row.width);
        EXPECT_EQ(canvas.Height(), row.height);
    }
}

// The thumbnail of a whole decode, made the thumbnail's way: halved while
// over twice the size, then resampled.
Thumbnail FromWholeDecode(const Bytes& jpeg, ThumbnailSize size)
{
    PictureCanvas whole;
    EXPECT_TRUE(DecodeJpeg(jpeg, whole));
    std::unique_ptr<cDIBSection> bitmap = whole.TakeBitmap();
    while (bitmap && bitmap->Width() > 2 * size.width && bitmap->Height() > 2 * size.height)
        bitmap = HalveByAveraging(*bitmap);
    Thumbnail out;
    const auto fitted = bitmap ? bitmap->Resample(size.height, size.width) : nullptr;
    if (!fitted)
        return out;
    out.width = size.width;
    out.height = size.height;
    for (int y = size.height - 1; y >= 0; --y) {
        const std::uint8_t* row = fitted->DIBSectionBitsPtr() + std::size_t(y) * fitted->BytesPerScanLine();
        out.pixels.insert(out.pixels.end(), row, row + 3 * size.width);
    }
    return out;
}

TEST(ThumbnailJpegTest, ScaledThumbnailLooksLikeTheWholePictureReduced)
{
    const Bytes bytes = jpegfixture::Build(LargeGrid());
    const ThumbnailOutcome outcome = MakeThumbnail(bytes, 128);
    ASSERT_EQ(outcome.failure, ThumbnailFailure::None) << outcome.reason;
    ASSERT_EQ(outcome.thumbnail->width, 128);
    ASSERT_EQ(outcome.thumbnail->height, 96);
    const Thumbnail whole = FromWholeDecode(bytes, {128, 96});
    ASSERT_EQ(whole.Bytes(), outcome.thumbnail->Bytes());
    double difference = 0;
    for (std::size_t i = 0; i < whole.Bytes(); ++i)
        difference += std::abs(int(whole.pixels[i]) - int(outcome.thumbnail->pixels[i]));
    EXPECT_LT(difference / double(whole.Bytes()), 1.0);
}

TEST(ThumbnailTest, RefusalsSayWhyAndKeepWhatWasRead)
{
    jpegfixture::FlatJpeg huge;
    huge.declaredSize = std::pair{60000u, 60000u};
    Bytes cutJpeg = Jpeg();
    cutJpeg.resize(cutJpeg.size() - 40);  // a scan's data cut short still shows
    // Up to the end of the scan header: every header there, no pixel.
    Bytes headerOnlyJpeg = Jpeg();
    for (std::size_t at = 2; at + 4 <= headerOnlyJpeg.size(); ++at) {
        if (headerOnlyJpeg[at] == 0xFF && headerOnlyJpeg[at + 1] == 0xDA) {
            headerOnlyJpeg.resize(at + 2 + (std::size_t{headerOnlyJpeg[at + 2]} << 8 | headerOnlyJpeg[at + 3]));
            break;
        }
    }
    Bytes brokenPng = Png();
    brokenPng[brokenPng.size() - 20] ^= 0xFF;  // inside the image data: its checksum fails
    Bytes wrongCrcHeader = Png();
    wrongCrcHeader[19] ^= 0x01;  // the header's width, under its checksum
    const struct {
        const char* name;
        Bytes bytes;
        ThumbnailFailure failure;
        bool facts;
    } table[] = {
        {"empty", {}, ThumbnailFailure::NotPicture, false},
        {"text", svgfixture::Text("just some words"), ThumbnailFailure::NotPicture, false},
        {"html", svgfixture::Text("<html><svg></svg></html>"), ThumbnailFailure::NotPicture, false},
        {"PNG past the budget", svgfixture::DeclaredPng(100000, 100000), ThumbnailFailure::TooLarge, true},
        {"JPEG past the budget", jpegfixture::Build(huge), ThumbnailFailure::TooLarge, true},
        {"PNG with broken data", brokenPng, ThumbnailFailure::Damaged, true},
        {"PNG with a broken header", wrongCrcHeader, ThumbnailFailure::Damaged, true},
        {"JPEG cut before its data", headerOnlyJpeg, ThumbnailFailure::Damaged, true},
        {"JPEG cut in its data", cutJpeg, ThumbnailFailure::None, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const ThumbnailOutcome outcome = MakeThumbnail(row.bytes, 128);
        EXPECT_EQ(outcome.failure, row.failure) << outcome.reason;
        EXPECT_EQ(outcome.facts.has_value(), row.facts);
        ExpectConsistent(outcome, 128);
    }
    const ThumbnailOutcome large = MakeThumbnail(svgfixture::DeclaredPng(100000, 100000), 128);
    EXPECT_EQ(large.reason, "Too large to show: 100000 x 100000 pixels");
    EXPECT_EQ(large.facts->width, 100000u);
    const ThumbnailOutcome noBox = MakeThumbnail(Png(), 0);
    EXPECT_EQ(noBox.failure, ThumbnailFailure::Damaged);
    EXPECT_EQ(noBox.kind, PictureKind::Png);
    ExpectConsistent(noBox, 0);
}

TEST(ThumbnailTest, EveryCutOfEveryKindEndsInAnOutcome)
{
    const int objects = platform::LiveObjectCount();
    for (const KindPicture& picture : EveryKind()) {
        SCOPED_TRACE(KindName(picture.kind));
        // Each SVG is a helper process: a few cuts of it, every cut of the others.
        const std::size_t step = picture.kind == PictureKind::Svg ? picture.bytes.size() / 7 : 1;
        for (std::size_t length = 0; length < picture.bytes.size(); length += step) {
            const Bytes cut(picture.bytes.begin(), picture.bytes.begin() + static_cast<std::ptrdiff_t>(length));
            const ThumbnailOutcome outcome = MakeThumbnail(cut, 32);
            ExpectConsistent(outcome, 32);
            if (outcome.thumbnail) {
                EXPECT_EQ(outcome.kind, picture.kind);
            }
        }
    }
    EXPECT_EQ(platform::LiveObjectCount(), objects);
}

// The sample's pictures of every kind against their references, reduced.
TEST(ThumbnailSampleTest, EverySamplePictureLooksLikeItsReference)
{
    SKIP_WITHOUT_SAMPLE();
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(picturetest::KindsSample() / "pictures")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("nearmiss-"))
            continue;
        SCOPED_TRACE(name);
        const auto reference = picturetest::ReadRgbaPng(
            picturetest::SampleReference(name.ends_with("orient6.jpg") ? name + ".displayed" : name));
        ASSERT_TRUE(reference);
        const ThumbnailOutcome outcome = MakeThumbnail(picturetest::ReadAll(entry.path()), 128);
        ASSERT_EQ(outcome.failure, ThumbnailFailure::None) << outcome.reason;
        ExpectConsistent(outcome, 128);
        const double difference = CellDifference(*outcome.thumbnail, *reference);
        if (difference >= 0) {
            EXPECT_LT(difference, 5.0);
        }
        ++compared;
    }
    EXPECT_GE(compared, 30);
}

} // namespace
