// GIF: the sample's pictures against their references, the first frame
// composed on the logical screen (offset, clipping, interlacing, colour
// tables, transparency) in GIFs made here, the facts of our own block walk,
// and what must be refused.

#include "GifDecoder.h"
#include "GifFixture.h"
#include "SampleReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace giffixture;
using picturetest::Compare;
using picturetest::ReadAll;
using picturetest::ReadRgbaPng;
using picturetest::SamplePicture;
using picturetest::SampleReference;

// The canvas as rows of the table's digits: '.' for black, '?' for a colour
// of no entry.
std::string Dump(PictureCanvas& canvas, const std::vector<Rgb>& table)
{
    std::string text;
    for (std::int32_t y = 0; y < canvas.Height(); ++y) {
        const std::uint8_t* p = canvas.Row(y);
        for (std::int32_t x = 0; x < canvas.Width(); ++x, p += 3) {
            char c = '?';
            if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                c = '.';
            for (std::size_t i = 0; i < table.size() && c == '?'; ++i) {
                if (p[2] == table[i].r && p[1] == table[i].g && p[0] == table[i].b)
                    c = kDigits[i];
            }
            text += c;
        }
        text += '\n';
    }
    return text;
}

std::string Decoded(const Bytes& gif, const std::vector<Rgb>& table)
{
    PictureCanvas canvas;
    if (!DecodeGif(gif, canvas))
        return "refused";
    return Dump(canvas, table);
}

// ---------------------------------------------------------------------------
// The sample.

std::vector<std::string> SampleGifs()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(picturetest::KindsSample() / "pictures")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("gif-") && name.ends_with(".gif"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

#define SKIP_WITHOUT_SAMPLE()                                  \
    if (!std::filesystem::exists(picturetest::KindsSample())) \
    GTEST_SKIP() << "no picture sample at " << picturetest::KindsSample()

TEST(GifSampleTest, EveryGifDecodesAsItsReference)
{
    SKIP_WITHOUT_SAMPLE();
    const auto names = SampleGifs();
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto reference = ReadRgbaPng(SampleReference(name));
        ASSERT_TRUE(reference);
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeGif(ReadAll(SamplePicture(name)), canvas));
        // Transparent pixels are black here and the palette's colour in the
        // reference; Compare passes over pixels of alpha 0.
        const auto result = Compare(canvas, *reference, 0);
        EXPECT_TRUE(result.sameSize);
        EXPECT_EQ(result.pixelsBeyond, 0) << "largest difference " << result.maxDifference;
    }
}

TEST(GifSampleTest, FactsMatchTheSampleTable)
{
    SKIP_WITHOUT_SAMPLE();
    const struct {
        const char* name;
        std::uint32_t width, height, frames;
    } table[] = {
        {"gif-animated-3frames.gif", 120, 80, 3}, {"gif-interlaced.gif", 160, 120, 1},
        {"gif-local-colour-table.gif", 140, 90, 1}, {"gif-plain.gif", 150, 100, 1},
        {"gif-transparent.gif", 120, 90, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const auto facts = ReadGifFacts(ReadAll(SamplePicture(row.name)));
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->kind, PictureKind::Gif);
        EXPECT_EQ(facts->width, row.width);
        EXPECT_EQ(facts->height, row.height);
        EXPECT_EQ(facts->frames, row.frames);
    }
}

TEST(GifSampleTest, NearMissesAndOtherKindsAreRefused)
{
    SKIP_WITHOUT_SAMPLE();
    for (const char* name : {"nearmiss-gif8.txt", "nearmiss-riff-wave.wav", "nearmiss-inline-svg.html",
                             "png-plain.png", "webp-lossy.webp"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = ReadAll(SamplePicture(name));
        ASSERT_FALSE(bytes.empty());
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeGif(bytes, canvas));
        EXPECT_FALSE(ReadGifFacts(bytes));
    }
}

// A GIF has no length of its own: cut anywhere, it is refused unless its
// first frame is whole, and then it shows exactly that frame.
TEST(GifSampleTest, CutFilesAreRefusedOrShowTheWholeFirstFrame)
{
    SKIP_WITHOUT_SAMPLE();
    for (const std::string& name : SampleGifs()) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadAll(SamplePicture(name));
        const auto reference = ReadRgbaPng(SampleReference(name));
        ASSERT_TRUE(reference);
        std::size_t shownFrom = whole.size();
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            PictureCanvas canvas;
            if (DecodeGif(part, canvas)) {
                const auto result = Compare(canvas, *reference, 0);
                ASSERT_TRUE(result.sameSize && result.pixelsBeyond == 0) << "cut at " << cut;
                shownFrom = std::min(shownFrom, cut);
            }
            // The screen is in the first bytes; frames are counted as far as they go.
            if (const auto facts = ReadGifFacts(part)) {
                ASSERT_EQ(facts->width, static_cast<std::uint32_t>(reference->width)) << "cut at " << cut;
                ASSERT_EQ(facts->height, static_cast<std::uint32_t>(reference->height)) << "cut at " << cut;
                ASSERT_GE(facts->frames, 1u);
                ASSERT_LE(facts->frames, ReadGifFacts(whole)->frames);
            }
        }
        // Only the animation has more than the trailer after its first frame.
        if (name == "gif-animated-3frames.gif")
            EXPECT_LT(shownFrom, whole.size() - 1);
        else
            EXPECT_EQ(shownFrom, whole.size() - 1) << "shown without its trailer only";
    }
}

TEST(GifSampleTest, FlippedBytesNeverCrashAndKeepTheScreenSize)
{
    SKIP_WITHOUT_SAMPLE();
    for (const std::string& name : SampleGifs()) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadAll(SamplePicture(name));
        // Every byte of the headers, tables and extensions; every 5th of the image data.
        for (std::size_t at = 0; at < whole.size(); at += at < 1024 ? 1 : 5) {
            Bytes damaged = whole;
            damaged[at] ^= 0x55;
            PictureCanvas canvas;
            if (DecodeGif(damaged, canvas)) {
                ASSERT_EQ(canvas.Width(), damaged[6] | damaged[7] << 8) << "byte " << at;
                ASSERT_EQ(canvas.Height(), damaged[8] | damaged[9] << 8) << "byte " << at;
            }
            if (const auto facts = ReadGifFacts(damaged)) {
                ASSERT_TRUE(facts->width > 0 && facts->height > 0 && facts->frames >= 1);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Composition on the logical screen.

TEST(GifCompositionTest, FrameLandsAtItsOffsetClippedToTheScreen)
{
    GifPlan plan{6, 4, Colours(16), {Frame(3, 1, 5, 4, [](int x, int y) { return y * 5 + x; })}};
    EXPECT_EQ(Decoded(MakeGif(plan), Colours(16)),
              "......\n"
              "...012\n"
              "...567\n"
              "...abc\n");
    // Wholly off the screen: a black picture of the screen's size.
    plan.frames[0].left = 6;
    EXPECT_EQ(Decoded(MakeGif(plan), Colours(16)), "......\n......\n......\n......\n");
    plan.frames[0].left = 0;
    plan.frames[0].top = 4;
    EXPECT_EQ(Decoded(MakeGif(plan), Colours(16)), "......\n......\n......\n......\n");
}

TEST(GifCompositionTest, InterlacedRowsLandInTheirFourPassOrder)
{
    // Heights around each pass's step, so that every pass is empty, short or full once.
    for (const int height : {1, 2, 3, 4, 5, 8, 9, 11, 16, 17}) {
        SCOPED_TRACE(height);
        GifPlan plan{2, height, Colours(16), {Frame(0, 0, 2, height, [](int, int y) { return y % 16; })}};
        std::string expected;
        for (int y = 0; y < height; ++y)
            expected += std::string(2, kDigits[y % 16]) + "\n";
        EXPECT_EQ(Decoded(MakeGif(plan), Colours(16)), expected);
        plan.frames[0].interlaced = true;
        EXPECT_EQ(Decoded(MakeGif(plan), Colours(16)), expected);
    }
}

TEST(GifCompositionTest, LocalColourTableIsUsedOverTheGlobalOne)
{
    auto frame = Frame(0, 0, 4, 1, [](int x, int) { return x; });
    frame.localTable = {Colour(8), Colour(9), Colour(10), Colour(11)};
    EXPECT_EQ(Decoded(MakeGif({4, 1, Colours(4), {frame}}), Colours(16)), "89ab\n");
    // With no global table at all.
    EXPECT_EQ(Decoded(MakeGif({4, 1, {}, {frame}}), Colours(16)), "89ab\n");
}

TEST(GifCompositionTest, TransparentIndexLeavesTheCanvasBlack)
{
    auto frame = Frame(0, 0, 4, 1, [](int x, int) { return x; });
    frame.transparent = 2;
    EXPECT_EQ(Decoded(MakeGif({4, 1, Colours(4), {frame}}), Colours(16)), "01.3\n");

    // Extensions of other kinds between it and the image do not undo it; a
    // later control extension replaces it, and one without the flag clears it.
    const Bytes gif = MakeGif({4, 1, Colours(4), {frame}});
    const Bytes comment{0x21, 0xFE, 3, 'a', 'b', 'c', 0};
    Bytes withComment = gif;
    const std::size_t controlEnd = 13 + 12 + 8;  // header, table of 4, the control extension
    withComment.insert(withComment.begin() + controlEnd, comment.begin(), comment.end());
    EXPECT_EQ(Decoded(withComment, Colours(16)), "01.3\n");

    Bytes replaced = gif;
    const Bytes second{0x21, 0xF9, 4, 0x01, 0, 0, 0, 0};
    replaced.insert(replaced.begin() + controlEnd, second.begin(), second.end());
    EXPECT_EQ(Decoded(replaced, Colours(16)), ".123\n");

    Bytes cleared = gif;
    const Bytes noFlag{0x21, 0xF9, 4, 0x00, 0, 0, 2, 0};
    cleared.insert(cleared.begin() + controlEnd, noFlag.begin(), noFlag.end());
    EXPECT_EQ(Decoded(cleared, Colours(16)), "0123\n");
}

// Decided: an index past the colour table's size is black, as browsers
// show it (their tables are padded with opaque black); a GIF with no table
// at all is black throughout. Neither is refused.
TEST(GifCompositionTest, IndicesPastTheColourTableAreBlack)
{
    // A table of 4 colours; indices 4, 7 and 255 lie past it.
    const auto frame = Frame(0, 0, 6, 1, [](int x, int) { return std::array{0, 1, 2, 4, 7, 255}[std::size_t(x)]; });
    const GifPlan plan{6, 1, {Colour(0), Colour(1), Colour(2), Colour(3)}, {frame}};
    EXPECT_EQ(Decoded(MakeGif(plan), Colours(16)), "012...\n");
    EXPECT_EQ(Decoded(MakeGif({6, 1, {}, {frame}}), Colours(16)), "......\n");
}

TEST(GifCompositionTest, OnlyTheFirstFrameIsShown)
{
    GifPlan plan{3, 1, Colours(16),
                 {Frame(0, 0, 3, 1, [](int x, int) { return x; }), Frame(0, 0, 3, 1, [](int, int) { return 7; })}};
    EXPECT_EQ(Decoded(MakeGif(plan), Colours(16)), "012\n");
    // The second frame, damaged or missing its trailer, is never read.
    plan.trailer = false;
    Bytes gif = MakeGif(plan);
    gif.resize(gif.size() - 4);
    EXPECT_EQ(Decoded(gif, Colours(16)), "012\n");
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(GifRefusalTest, SizesPastTheBudgetOrZeroAreRefusedBeforeDecoding)
{
    // Far too few pixels for any of these frames: only a refusal before the
    // rows are read ends this quickly.
    const auto frame = [](int left, int top, int width, int height) {
        FramePlan f = Frame(left, top, 1, 1, [](int, int) { return 1; });
        f.width = width;
        f.height = height;
        return f;
    };
    const struct {
        const char* what;
        GifPlan plan;
    } cases[] = {
        {"screen 65535 x 65535", {65535, 65535, Colours(4), {frame(0, 0, 1, 1)}}},
        {"screen one row past the budget", {65535, 1366, Colours(4), {frame(0, 0, 1, 1)}}},
        {"screen 0 wide", {0, 10, Colours(4), {frame(0, 0, 1, 1)}}},
        {"screen 0 high", {10, 0, Colours(4), {frame(0, 0, 1, 1)}}},
        {"frame 65535 x 65535", {10, 10, Colours(4), {frame(0, 0, 65535, 65535)}}},
        {"frame past the budget", {10, 10, Colours(4), {frame(0, 0, 20000, 20000)}}},
        {"frame 0 wide", {10, 10, Colours(4), {frame(0, 0, 0, 10)}}},
        {"frame 0 high", {10, 10, Colours(4), {frame(0, 0, 10, 0)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeGif(MakeGif(c.plan), canvas));
        EXPECT_EQ(canvas.Bitmap(), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    }
}

TEST(GifRefusalTest, NotAGifOrNoImageIsRefused)
{
    const Bytes plain = MakeGif({2, 1, Colours(2), {Frame(0, 0, 2, 1, [](int x, int) { return x; })}});
    Bytes gif88 = plain;
    gif88[4] = '8';
    Bytes headerOnly(plain.begin(), plain.begin() + 13 + 6);
    const Bytes noImage = MakeGif({2, 1, Colours(2), {}});
    Bytes extensionOnly = noImage;
    extensionOnly.insert(extensionOnly.end() - 1, {0x21, 0xFE, 1, 'x', 0});
    Bytes badRecord = noImage;
    badRecord.back() = 0x00;
    for (const Bytes& bytes : {Bytes{}, Bytes{'G', 'I', 'F', '8'}, gif88, headerOnly, noImage, extensionOnly, badRecord}) {
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeGif(bytes, canvas));
        EXPECT_FALSE(ReadGifFacts(bytes));
    }
}

// ---------------------------------------------------------------------------
// Facts.

TEST(GifFactsTest, FramesAreImageDescriptorsCountedUpToTheLimit)
{
    const auto one = Frame(0, 0, 1, 1, [](int, int) { return 1; });
    auto three = GifPlan{4, 3, Colours(2), {one, one, one}};
    three.frames[1].localTable = Colours(4);
    three.frames[2].transparent = 0;
    const Bytes gif = MakeGif(three);
    auto facts = ReadGifFacts(gif);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 4u);
    EXPECT_EQ(facts->height, 3u);
    EXPECT_EQ(facts->frames, 3u);

    // Damage ends the walk: what was counted stands.
    Bytes cut(gif.begin(), gif.end() - 3);
    EXPECT_EQ(ReadGifFacts(cut)->frames, 3u) << "the third descriptor is whole";
    Bytes garbled = gif;
    const std::size_t secondAt = MakeGif({4, 3, Colours(2), {one}, false}).size();
    ASSERT_EQ(garbled[secondAt], 0x2C);
    garbled[secondAt] = 0x00;
    EXPECT_EQ(ReadGifFacts(garbled)->frames, 1u);

    // 100,001 frames: counted to 100,000, and the first still shown at once.
    GifPlan many{1, 1, Colours(2), std::vector<FramePlan>(100001, one)};
    const Bytes manyFrames = MakeGif(many);
    facts = ReadGifFacts(manyFrames);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->frames, 100000u);
    EXPECT_EQ(Decoded(manyFrames, Colours(2)), "1\n");
}

} // namespace
