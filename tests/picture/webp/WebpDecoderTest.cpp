// WebP: the sample's pictures against their references (lossy, lossless,
// alpha, an animation's first frame), the first frame at its offset on a
// larger canvas, the facts of our own chunk walk, and what must be refused:
// cut, damaged, past the budget, not a WebP.

#include "WebpDecoder.h"
#include "SampleReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using picturetest::Compare;
using picturetest::ReadAll;
using picturetest::ReadRgbaPng;
using picturetest::SamplePicture;
using picturetest::SampleReference;

#define SKIP_WITHOUT_SAMPLE()                                  \
    if (!std::filesystem::exists(picturetest::KindsSample())) \
    GTEST_SKIP() << "no picture sample at " << picturetest::KindsSample()

std::vector<std::string> SampleWebps()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(picturetest::KindsSample() / "pictures")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("webp-") && name.ends_with(".webp"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::uint32_t Le32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

void SetLe(Bytes& b, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

void PutLe(Bytes& b, std::uint32_t value, int bytes)
{
    b.resize(b.size() + static_cast<std::size_t>(bytes));
    SetLe(b, b.size() - static_cast<std::size_t>(bytes), value, bytes);
}

// Where the first chunk of the given four letters starts (its header), or 0.
std::size_t FindChunk(const Bytes& webp, const char* tag)
{
    for (std::size_t at = 12; at + 8 <= webp.size(); at += 8 + ((Le32(webp, at + 4) + 1) & ~1u)) {
        if (std::memcmp(webp.data() + at, tag, 4) == 0)
            return at;
    }
    return 0;
}

// A WebP container around the chunks.
Bytes Riff(const Bytes& chunks)
{
    Bytes out{'R', 'I', 'F', 'F'};
    PutLe(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

void PutChunk(Bytes& out, const char* tag, const Bytes& payload)
{
    out.insert(out.end(), tag, tag + 4);
    PutLe(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0)
        out.push_back(0);
}

Bytes Vp8x(unsigned char flags, std::uint32_t width, std::uint32_t height)
{
    Bytes payload{flags, 0, 0, 0};
    PutLe(payload, width - 1, 3);
    PutLe(payload, height - 1, 3);
    return payload;
}

// ---------------------------------------------------------------------------
// The sample.

TEST(WebpSampleTest, EveryWebpDecodesAsItsReference)
{
    SKIP_WITHOUT_SAMPLE();
    const auto names = SampleWebps();
    ASSERT_GE(names.size(), 4u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto reference = ReadRgbaPng(SampleReference(name));
        ASSERT_TRUE(reference);
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeWebp(ReadAll(SamplePicture(name)), canvas));
        // The references are libwebp 1.2.4's own, Debian's version: no
        // difference is allowed.
        const auto result = Compare(canvas, *reference, 0);
        EXPECT_TRUE(result.sameSize);
        EXPECT_EQ(result.pixelsBeyond, 0) << "largest difference " << result.maxDifference;
    }
}

TEST(WebpSampleTest, FactsMatchTheSampleTable)
{
    SKIP_WITHOUT_SAMPLE();
    const struct {
        const char* name;
        std::uint32_t width, height, frames;
    } table[] = {
        {"webp-animated-3frames.webp", 128, 96, 3}, {"webp-lossless.webp", 180, 110, 1},
        {"webp-lossy-alpha.webp", 160, 120, 1}, {"webp-lossy.webp", 220, 140, 1},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const auto facts = ReadWebpFacts(ReadAll(SamplePicture(row.name)));
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->kind, PictureKind::Webp);
        EXPECT_EQ(facts->width, row.width);
        EXPECT_EQ(facts->height, row.height);
        EXPECT_EQ(facts->frames, row.frames);
    }
}

TEST(WebpSampleTest, NearMissesAndOtherKindsAreRefused)
{
    SKIP_WITHOUT_SAMPLE();
    for (const char* name : {"nearmiss-riff-wave.wav", "nearmiss-gif8.txt", "nearmiss-inline-svg.html",
                             "gif-plain.gif", "png-plain.png", "avif-8bit.avif"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = ReadAll(SamplePicture(name));
        ASSERT_FALSE(bytes.empty());
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeWebp(bytes, canvas));
        EXPECT_FALSE(ReadWebpFacts(bytes));
    }
}

// The RIFF size says how long a WebP is: cut anywhere, it is refused.
TEST(WebpSampleTest, CutFilesAreRefused)
{
    SKIP_WITHOUT_SAMPLE();
    for (const std::string& name : SampleWebps()) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadAll(SamplePicture(name));
        const auto wholeFacts = ReadWebpFacts(whole);
        ASSERT_TRUE(wholeFacts);
        for (std::size_t cut = 0; cut < whole.size(); ++cut) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            PictureCanvas canvas;
            ASSERT_FALSE(DecodeWebp(part, canvas)) << "cut at " << cut;
            // The size comes from the first chunk; frames are counted as far as they go.
            if (const auto facts = ReadWebpFacts(part)) {
                ASSERT_EQ(facts->width, wholeFacts->width) << "cut at " << cut;
                ASSERT_EQ(facts->height, wholeFacts->height) << "cut at " << cut;
                ASSERT_GE(facts->frames, 1u);
                ASSERT_LE(facts->frames, wholeFacts->frames);
            }
        }
    }
}

// Damage never crashes, and whatever libwebp still decodes has the size our
// own reading of the chunks gives.
TEST(WebpSampleTest, FlippedBytesNeverCrashAndAgreeWithTheFacts)
{
    SKIP_WITHOUT_SAMPLE();
    for (const std::string& name : SampleWebps()) {
        SCOPED_TRACE(name);
        const Bytes whole = ReadAll(SamplePicture(name));
        // Every byte of the headers; every 3rd of the compressed data.
        for (std::size_t at = 0; at < whole.size(); at += at < 512 ? 1 : 3) {
            Bytes damaged = whole;
            damaged[at] ^= 0x55;
            PictureCanvas canvas;
            const auto facts = ReadWebpFacts(damaged);
            if (DecodeWebp(damaged, canvas)) {
                ASSERT_TRUE(facts) << "byte " << at;
                ASSERT_EQ(static_cast<std::uint32_t>(canvas.Width()), facts->width) << "byte " << at;
                ASSERT_EQ(static_cast<std::uint32_t>(canvas.Height()), facts->height) << "byte " << at;
            }
            if (facts) {
                ASSERT_TRUE(facts->width > 0 && facts->height > 0 && facts->frames >= 1);
            }
        }
    }
}

// The preview drops alpha, so the alpha chunk is never decoded: garbled, it
// changes nothing shown. The canvas of a still VP8X picture must still be
// its image's size, and bytes past the RIFF size are not the picture's.
TEST(WebpSampleTest, StillPicturesAreDecodedFromTheirColourChunkAlone)
{
    SKIP_WITHOUT_SAMPLE();
    const std::string name = "webp-lossy-alpha.webp";
    const auto reference = ReadRgbaPng(SampleReference(name));
    ASSERT_TRUE(reference);
    const Bytes whole = ReadAll(SamplePicture(name));
    const std::size_t alph = FindChunk(whole, "ALPH");
    ASSERT_NE(alph, 0u);

    Bytes garbledAlpha = whole;
    for (std::size_t at = alph + 9; at < alph + 8 + Le32(whole, alph + 4); ++at)
        garbledAlpha[at] ^= 0xA5;
    Bytes trailing = whole;
    trailing.insert(trailing.end(), {'V', 'P', '8', 'L', 0xFF, 0xFF, 0xFF, 0xFF});
    for (const Bytes* bytes : {&garbledAlpha, &trailing}) {
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeWebp(*bytes, canvas));
        const auto result = Compare(canvas, *reference, 0);
        EXPECT_TRUE(result.sameSize);
        EXPECT_EQ(result.pixelsBeyond, 0);
    }

    Bytes widerCanvas = whole;
    SetLe(widerCanvas, 24, static_cast<std::uint32_t>(reference->width), 3);  // one pixel wider
    Bytes noImage = whole;
    std::memcpy(noImage.data() + FindChunk(whole, "VP8 "), "VP8Z", 4);
    for (const Bytes* bytes : {&widerCanvas, &noImage}) {
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeWebp(*bytes, canvas));
    }
}

// ---------------------------------------------------------------------------
// An animation's first frame.

TEST(WebpAnimationTest, FirstFrameLandsAtItsOffsetAndTheRestStaysBlack)
{
    SKIP_WITHOUT_SAMPLE();
    const std::string name = "webp-animated-3frames.webp";
    const auto reference = ReadRgbaPng(SampleReference(name));
    ASSERT_TRUE(reference);
    Bytes webp = ReadAll(SamplePicture(name));
    const std::size_t vp8x = FindChunk(webp, "VP8X");
    const std::size_t anmf = FindChunk(webp, "ANMF");
    ASSERT_TRUE(vp8x != 0 && anmf != 0);
    // A canvas 40 x 30 larger, the first frame moved to (20, 12): offsets are
    // stored halved.
    constexpr int kLeft = 20, kTop = 12;
    const int width = reference->width + 40, height = reference->height + 30;
    SetLe(webp, vp8x + 12, static_cast<std::uint32_t>(width - 1), 3);
    SetLe(webp, vp8x + 15, static_cast<std::uint32_t>(height - 1), 3);
    SetLe(webp, anmf + 8, kLeft / 2, 3);
    SetLe(webp, anmf + 11, kTop / 2, 3);

    PictureCanvas canvas;
    ASSERT_TRUE(DecodeWebp(webp, canvas));
    ASSERT_EQ(canvas.Width(), width);
    ASSERT_EQ(canvas.Height(), height);
    std::int64_t wrong = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = canvas.Row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const int rx = x - kLeft, ry = y - kTop;
            std::uint8_t want[3] = {0, 0, 0};  // blue, green, red
            if (rx >= 0 && ry >= 0 && rx < reference->width && ry < reference->height) {
                const std::uint8_t* r = reference->pixels.data() + (std::size_t(ry) * std::size_t(reference->width) + std::size_t(rx)) * 4;
                if (r[3] == 0)
                    continue;
                want[0] = r[2], want[1] = r[1], want[2] = r[0];
            }
            wrong += std::memcmp(p, want, 3) != 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    const auto facts = ReadWebpFacts(webp);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(facts->frames, 3u);

    // A frame that would reach past the canvas is refused.
    SetLe(webp, anmf + 8, 30, 3);
    EXPECT_FALSE(DecodeWebp(webp, canvas));
}

TEST(WebpAnimationTest, LaterFramesAreNeverDecoded)
{
    SKIP_WITHOUT_SAMPLE();
    const std::string name = "webp-animated-3frames.webp";
    const auto reference = ReadRgbaPng(SampleReference(name));
    ASSERT_TRUE(reference);
    Bytes webp = ReadAll(SamplePicture(name));
    // The last frame's compressed data, past its headers, garbled.
    std::size_t last = 0;
    for (std::size_t at = 12; at + 8 <= webp.size(); at += 8 + ((Le32(webp, at + 4) + 1) & ~1u)) {
        if (std::memcmp(webp.data() + at, "ANMF", 4) == 0)
            last = at;
    }
    ASSERT_NE(last, 0u);
    const std::size_t end = last + 8 + Le32(webp, last + 4);
    for (std::size_t at = end - 40; at < end; ++at)
        webp[at] ^= 0x5A;
    PictureCanvas canvas;
    ASSERT_TRUE(DecodeWebp(webp, canvas));
    const auto result = Compare(canvas, *reference, 0);
    EXPECT_TRUE(result.sameSize);
    EXPECT_EQ(result.pixelsBeyond, 0);
}

// ---------------------------------------------------------------------------
// Refusals.

TEST(WebpRefusalTest, DeclaredSizesPastTheBudgetAreRefusedBeforeDecoding)
{
    SKIP_WITHOUT_SAMPLE();
    const Bytes lossy = ReadAll(SamplePicture("webp-lossy.webp"));
    const Bytes lossless = ReadAll(SamplePicture("webp-lossless.webp"));
    const Bytes animated = ReadAll(SamplePicture("webp-animated-3frames.webp"));
    Bytes bigLossy = lossy;  // VP8: 14-bit sides after the frame tag and start code
    SetLe(bigLossy, 26, 0x3FFF, 2);
    SetLe(bigLossy, 28, 0x3FFF, 2);
    Bytes bigLossless = lossless;  // VP8L: 14-bit sides less 1 after the signature
    SetLe(bigLossless, 21, (Le32(lossless, 21) & ~0x0FFFFFFFu) | 0x0FFFFFFFu, 4);
    Bytes bigCanvas = animated;  // VP8X: 24-bit canvas sides less 1
    SetLe(bigCanvas, 24, 16383, 3);
    SetLe(bigCanvas, 27, 16383, 3);
    Bytes hugeCanvas = animated;
    SetLe(hugeCanvas, 24, 0xFFFFFF, 3);
    SetLe(hugeCanvas, 27, 0xFFFFFF, 3);
    const struct {
        const char* what;
        const Bytes& bytes;
        std::uint32_t width, height;
    } cases[] = {
        {"lossy 16383 x 16383", bigLossy, 16383, 16383},
        {"lossless 16384 x 16384", bigLossless, 16384, 16384},
        {"animation canvas 16384 x 16384", bigCanvas, 16384, 16384},
        {"animation canvas 16777216 x 16777216", hugeCanvas, 16777216, 16777216},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeWebp(c.bytes, canvas));
        EXPECT_EQ(canvas.Bitmap(), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        // The facts still tell the declared size.
        const auto facts = ReadWebpFacts(c.bytes);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->width, c.width);
        EXPECT_EQ(facts->height, c.height);
    }
}

TEST(WebpRefusalTest, OnlyAWebpContainerIsDecoded)
{
    SKIP_WITHOUT_SAMPLE();
    const Bytes lossless = ReadAll(SamplePicture("webp-lossless.webp"));
    // libwebp would decode a bare VP8L stream; no server sends one as a picture.
    const Bytes bare(lossless.begin() + 20, lossless.end());
    Bytes unknownFirst = lossless;
    unknownFirst[15] = 'Y';
    Bytes wave = lossless;
    std::memcpy(wave.data() + 8, "WAVE", 4);
    for (const Bytes& bytes : {Bytes{}, Bytes{'R', 'I', 'F', 'F'}, bare, unknownFirst, wave}) {
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeWebp(bytes, canvas));
        EXPECT_FALSE(ReadWebpFacts(bytes));
    }
}

// ---------------------------------------------------------------------------
// Facts.

TEST(WebpFactsTest, AnimationFramesAreCountedWithinTheRiffSizeUpToTheLimit)
{
    const auto animation = [](int frames, bool oddChunkFirst) {
        Bytes chunks;
        PutChunk(chunks, "VP8X", Vp8x(0x02, 300, 200));
        if (oddChunkFirst)
            PutChunk(chunks, "ANIM", Bytes(7, 0));  // padded to 8
        for (int i = 0; i < frames; ++i)
            PutChunk(chunks, "ANMF", Bytes(16, 0));
        return Riff(chunks);
    };
    auto facts = ReadWebpFacts(animation(3, true));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 300u);
    EXPECT_EQ(facts->height, 200u);
    EXPECT_EQ(facts->frames, 3u);

    // Chunks past the RIFF size are not the picture's.
    Bytes trailing = animation(2, false);
    PutChunk(trailing, "ANMF", Bytes(16, 0));
    EXPECT_EQ(ReadWebpFacts(trailing)->frames, 2u);

    // An animation without a frame is not a picture; without the flag, one
    // image whatever follows.
    EXPECT_FALSE(ReadWebpFacts(animation(0, true)));
    Bytes still = animation(3, false);
    still[20] = 0x10;
    EXPECT_EQ(ReadWebpFacts(still)->frames, 1u);

    facts = ReadWebpFacts(animation(100001, false));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->frames, 100000u);
}

TEST(WebpFactsTest, SimpleFilesTakeTheirSizeFromTheBitstreamHeader)
{
    // VP8: a key frame's tag, the start code, 14-bit sides with 2 scale bits above.
    Bytes vp8;
    PutChunk(vp8, "VP8 ", {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A, 0x2C, 0xC1, 0x64, 0x40});
    auto facts = ReadWebpFacts(Riff(vp8));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 300u);
    EXPECT_EQ(facts->height, 100u);

    Bytes inter = vp8;
    inter[8] |= 0x01;
    EXPECT_FALSE(ReadWebpFacts(Riff(inter)));
    Bytes badStart = vp8;
    badStart[11] = 0x2B;
    EXPECT_FALSE(ReadWebpFacts(Riff(badStart)));
    Bytes zero = vp8;
    zero[14] = zero[15] = 0;
    EXPECT_FALSE(ReadWebpFacts(Riff(zero)));

    // VP8L: the signature, then sides less 1 in 14 bits each, version 0.
    Bytes vp8l;
    PutChunk(vp8l, "VP8L", {0x2F, 0x2B, 0xC1, 0x03, 0x00});  // 300 x 16
    facts = ReadWebpFacts(Riff(vp8l));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 300u);
    EXPECT_EQ(facts->height, 16u);
    Bytes version = vp8l;
    version[12] |= 0x20;
    EXPECT_FALSE(ReadWebpFacts(Riff(version)));
}

} // namespace
