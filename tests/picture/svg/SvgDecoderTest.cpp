// Tests of the SVG decoder: the sample's SVGs against their references, the
// size a document is shown at (as rsvg-convert 2.54.7 gives it), alpha,
// documents that reach outside themselves (nothing may be read), bombs,
// damaged, cut and foreign input. The helper process librsvg runs in is
// tested in SvgHelperTest.cpp.

#include "SampleReference.h"
#include "SvgDecoder.h"
#include "SvgFixture.h"
#include "SvgHelper.h"
#include "SvgProtocol.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace svgfixture;
using svgprotocol::Status;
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
};
// The README's table.
constexpr SampleCase SampleSvgs[] = {
    {"svg-style-gradient.svg", 160, 160},
    {"svg-viewbox-only.svg", 150, 90},
    {"svg-width-height.svg", 180, 120},
};

TEST(SvgDecoderTest, LoadsWithTheLibrariesPresent)
{
    std::string why;
    EXPECT_TRUE(SvgDecoderLoaded(&why)) << why;
}

// 0: the picture is rendered whole by the same librsvg, cairo and fonts as
// the references, and unpremultiplied as cairo's PNG writer does it.
TEST(SvgDecoderTest, SamplePicturesMatchTheirReferencesExactly)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleSvgs) {
        SCOPED_TRACE(c.name);
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeSvg(ReadAll(SamplePicture(c.name)), canvas));
        const auto reference = picturetest::ReadRgbaPng(picturetest::SampleReference(c.name));
        ASSERT_TRUE(reference.has_value());
        const auto result = Compare(canvas, *reference);
        EXPECT_TRUE(result.sameSize);
        EXPECT_EQ(result.maxDifference, 0);
    }
}

TEST(SvgDecoderTest, FactsAreTheReadmeTable)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleSvgs) {
        SCOPED_TRACE(c.name);
        const auto facts = ReadSvgFacts(ReadAll(SamplePicture(c.name)));
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->kind, PictureKind::Svg);
        EXPECT_EQ(facts->width, c.width);
        EXPECT_EQ(facts->height, c.height);
        EXPECT_EQ(facts->frames, 1u);
    }
}

// Each size as rsvg-convert 2.54.7 makes it (checked with it): lengths at 96
// dots an inch, em and ex at librsvg's 12 px font, rounded up.
TEST(SvgDecoderTest, SizeIsTheOneRsvgConvertGives)
{
    const Bytes dot = Text(R"(<rect x="5" y="5" width="20" height="30"/>)");
    const std::string rect(dot.begin(), dot.end());
    const std::vector<std::tuple<const char*, Bytes, int, int>> cases = {
        {"pixels", Svg(R"(width="180" height="120")"), 180, 120},
        {"fractions rounded up", Svg(R"(width="10.2" height="20.7")"), 11, 21},
        {"inches and centimetres", Svg(R"(width="1in" height="2cm")"), 96, 76},
        {"em and ex", Svg(R"(width="5em" height="3ex" viewBox="0 0 100 40")"), 60, 18},
        {"viewBox alone", Svg(R"(viewBox="0 0 150 90")"), 150, 90},
        {"percentages and a viewBox", Svg(R"(width="50%" height="100%" viewBox="0 0 100 40")"), 100, 40},
        {"width and a viewBox", Svg(R"(width="30" viewBox="0 0 100 40")"), 30, 12},
        {"height and a viewBox", Svg(R"(height="30" viewBox="0 0 100 40")"), 75, 30},
        {"neither: what is drawn", Svg(R"(width="100%")", rect), 20, 30},
    };
    for (const auto& [name, bytes, width, height] : cases) {
        SCOPED_TRACE(name);
        PictureCanvas canvas;
        ASSERT_TRUE(DecodeSvg(bytes, canvas));
        EXPECT_EQ(canvas.Width(), width);
        EXPECT_EQ(canvas.Height(), height);
        const auto facts = ReadSvgFacts(bytes);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->width, static_cast<std::uint32_t>(width));
        EXPECT_EQ(facts->height, static_cast<std::uint32_t>(height));
    }
}

// No size, or one the preview cannot take, is refused at once, before any
// surface or canvas is made.
TEST(SvgDecoderTest, NoSizeOrAVastOneIsRefusedAtOnce)
{
    const std::vector<std::tuple<const char*, Bytes, bool>> cases = {
        // name, document, whether its facts still tell its size
        {"zero width", Svg(R"(width="0" height="10")"), false},
        {"empty viewBox", Svg(R"(viewBox="0 0 0 10")"), false},
        {"negative width, nothing drawn", Svg(R"(width="-5" height="10")"), false},
        {"no size, nothing drawn", Svg(R"(width="30")"), false},
        {"1e9 x 1e9", Svg(R"(width="1e9" height="1e9")", R"(<rect width="10" height="10"/>)"), true},
        {"a viewBox of 1e7 x 1e7", Svg(R"(viewBox="0 0 1e7 1e7")"), true},
        {"10,000 x 10,000: past the budget", Svg(R"(width="10000" height="10000")"), true},
        {"40,000 x 10: wider than cairo draws", Svg(R"(width="40000" height="10")"), true},
        {"1e300 wide", Svg(R"(width="1e300" height="10")"), false},
    };
    for (const auto& [name, bytes, hasFacts] : cases) {
        SCOPED_TRACE(name);
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DecodeSvg(bytes, canvas));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(canvas.Bitmap(), nullptr);
        EXPECT_EQ(ReadSvgFacts(bytes).has_value(), hasFacts);
    }
}

// A pixel shows its own colour however transparent it is; what nothing covers
// is black.
TEST(SvgDecoderTest, AlphaIsDroppedAsThePixelsOwnColour)
{
    const Bytes bytes = Svg(R"(width="40" height="10")", R"(
        <rect width="10" height="10" fill="#ff8000"/>
        <rect x="10" width="10" height="10" fill="#ff8000" fill-opacity="0.5"/>
        <rect x="20" width="10" height="10" fill="#3366cc" fill-opacity="0.1"/>)");
    PictureCanvas canvas;
    ASSERT_TRUE(DecodeSvg(bytes, canvas));
    EXPECT_EQ(Rgb(canvas, 5, 5), (std::array{255, 128, 0}));
    EXPECT_EQ(Rgb(canvas, 15, 5), (std::array{255, 128, 0}));
    // Stored premultiplied at alpha 26 (of 255), a sample has 27 steps, each
    // 255 / 26 (some 10) levels of the colour that comes back.
    const auto faint = Rgb(canvas, 25, 5);
    EXPECT_NEAR(faint[0], 0x33, 10);
    EXPECT_NEAR(faint[1], 0x66, 10);
    EXPECT_NEAR(faint[2], 0xCC, 10);
    EXPECT_EQ(Rgb(canvas, 35, 5), (std::array{0, 0, 0}));
}

// An embedded picture (a data: address) is part of the document and is shown.
TEST(SvgDecoderTest, EmbeddedPictureIsShown)
{
    const Bytes bytes = Svg(R"(width="10" height="10")",
                            R"(<image width="10" height="10" preserveAspectRatio="none" href="data:image/png;base64,)" +
                                Base64(Png(2, 2, {0, 255, 0})) + R"("/>)");
    PictureCanvas canvas;
    ASSERT_TRUE(DecodeSvg(bytes, canvas));
    EXPECT_EQ(Rgb(canvas, 5, 5), (std::array{0, 255, 0}));
}

// ---------------------------------------------------------------------------
// What a document may try to reach outside itself.

// No base file and no base address are given, so librsvg may load nothing
// that the document names outside itself: no file by any spelling of its
// name, nothing over the network, no other document or stylesheet. A read of
// the FIFO would block: the decode runs on a thread of its own and is let go
// if it does not end in time.
TEST(SvgDecoderTest, NothingOutsideTheDocumentIsEverRead)
{
    OutsideWorld world;
    const std::string root = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                             R"(xmlns:xi="http://www.w3.org/2001/XInclude" width="20" height="20">)";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"image by file: address", root + R"(<image width="20" height="20" href="file://{dir}/red.png"/></svg>)"},
        {"image by absolute path", root + R"(<image width="20" height="20" xlink:href="{dir}/red.png"/></svg>)"},
        {"image by bare name", root + R"(<image width="20" height="20" href="red.png"/></svg>)"},
        {"image over http", root + R"(<image width="20" height="20" href="http://127.0.0.1:{port}/red.png"/></svg>)"},
        {"image from the FIFO", root + R"(<image width="20" height="20" href="file://{dir}/fifo"/></svg>)"},
        {"filter image", root + R"(<filter id="f"><feImage href="file://{dir}/red.png"/></filter>)"
                                R"~(<rect width="20" height="20" filter="url(#f)"/></svg>)~"},
        {"use of another document", root + R"(<use href="file://{dir}/fifo#a"/></svg>)"},
        {"paint from another document",
         root + R"~(<rect width="20" height="20" fill="url(file://{dir}/fifo#g)"/></svg>)~"},
        {"xi:include", root + R"(<text y="10"><xi:include href="file://{dir}/fifo" parse="text"/></text></svg>)"},
        {"xml-stylesheet", R"(<?xml-stylesheet type="text/css" href="file://{dir}/fifo"?>)" + root + "</svg>"},
        {"stylesheet over http",
         R"(<?xml-stylesheet type="text/css" href="http://127.0.0.1:{port}/a.css"?>)" + root + "</svg>"},
        {"@import", root + R"~(<style>@import url("file://{dir}/fifo");</style></svg>)~"},
        {"external entity", R"(<!DOCTYPE svg [<!ENTITY e SYSTEM "file://{dir}/fifo">]>)" + root +
                                R"(<text y="10">&e;</text></svg>)"},
        {"external DTD", R"(<!DOCTYPE svg SYSTEM "file://{dir}/fifo">)" + root + "</svg>"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const Bytes bytes = Text(world.Fill(text));
        PictureCanvas canvas;
        auto decode = std::async(std::launch::async, [&] { return DecodeSvg(bytes, canvas); });
        if (decode.wait_for(10s) == std::future_status::timeout) {
            world.ReleaseFifo();
            ADD_FAILURE() << "the decode opened the FIFO";
        }
        if (decode.get()) {
            EXPECT_FALSE(HasRed(canvas));
        }
        EXPECT_FALSE(world.Touched());
    }
}

// ---------------------------------------------------------------------------
// Bombs, and what is not an SVG.

// librsvg and libxml2 keep their own limits (the handle is not made
// unlimited): each of these is refused, or drawn, within seconds.
TEST(SvgDecoderTest, BombsAreRefusedOrDrawnQuickly)
{
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a0 "laugh">)";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + Repeat("&a" + std::to_string(i - 1) + ";", 10) + "\">";
    laughs += R"(]><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&a9;</text></svg>)";
    // Each group uses the one before twice: 2^24 rectangles.
    std::string uses = R"(<defs><rect id="u0" width="1" height="1"/>)";
    for (int i = 1; i <= 24; ++i)
        uses += "<g id=\"u" + std::to_string(i) + "\"><use xlink:href=\"#u" + std::to_string(i - 1) +
                "\"/><use xlink:href=\"#u" + std::to_string(i - 1) + "\"/></g>";
    uses += R"(</defs><use xlink:href="#u24"/>)";

    const std::vector<std::tuple<const char*, Bytes, bool>> cases = {
        // name, document, whether it is drawn
        {"groups nested 100,000 deep", Svg(R"(width="10" height="10")", Repeat("<g>", 100000) + "<rect/>" +
                                                                          Repeat("</g>", 100000)), false},
        {"entities that multiply", Text(laughs), false},
        {"uses that multiply", Svg(R"(width="10" height="10")", uses), false},
        {"200 nested half-transparent groups", Svg(R"(width="100" height="100")",
                                                   Repeat(R"(<g opacity="0.9">)", 200) +
                                                       R"(<rect width="50" height="50" fill="red"/>)" +
                                                       Repeat("</g>", 200)), true},
    };
    for (const auto& [name, bytes, drawn] : cases) {
        SCOPED_TRACE(name);
        PictureCanvas canvas;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DecodeSvg(bytes, canvas), drawn);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
}

TEST(SvgDecoderTest, OtherKindsNearMissesAndCompressedTextAreRefused)
{
    const Bytes svg = Svg(R"(width="10" height="10")", R"(<rect width="10" height="10"/>)");
    // The same document gzip-compressed, which librsvg would inflate.
    Bytes gzipped(1024);
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = const_cast<unsigned char*>(svg.data());
    zs.avail_in = static_cast<uInt>(svg.size());
    zs.next_out = gzipped.data();
    zs.avail_out = static_cast<uInt>(gzipped.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    gzipped.resize(zs.total_out);
    deflateEnd(&zs);

    PictureCanvas plain;
    ASSERT_TRUE(DecodeSvg(svg, plain));
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"text", Text("just some words")},
        {"gzip-compressed", gzipped},
        {"an html root", Text(R"(<html><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/></html>)")},
        {"a PNG", Png(2, 2, {1, 2, 3})},
    };
    if (std::filesystem::exists(picturetest::KindsSample())) {
        for (const char* name : {"nearmiss-inline-svg.html", "nearmiss-gif8.txt", "png-plain.png"})
            cases.emplace_back(name, ReadAll(SamplePicture(name)));
    }
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        PictureCanvas canvas;
        EXPECT_FALSE(DecodeSvg(bytes, canvas));
        EXPECT_FALSE(ReadSvgFacts(bytes).has_value());
    }
}

// A document cut before its root element ends is not well-formed and is
// refused; cut after, it is the whole picture.
TEST(SvgDecoderTest, CutDocumentsAreRefusedUntilTheirRootEnds)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleSvgs) {
        SCOPED_TRACE(c.name);
        const Bytes whole = ReadAll(SamplePicture(c.name));
        const std::string text(whole.begin(), whole.end());
        const std::size_t rootEnd = text.rfind("</svg>") + 6;
        PictureCanvas full;
        ASSERT_TRUE(DecodeSvg(whole, full));
        for (std::size_t size = 0; size < whole.size(); size += size + 7 < rootEnd ? 7 : 1) {
            PictureCanvas canvas;
            const bool decoded = DecodeSvg(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)), canvas);
            EXPECT_EQ(decoded, size >= rootEnd) << size;
            if (decoded) {
                EXPECT_TRUE(SameCanvas(canvas, full)) << size;
            }
        }
    }
}

// Changed bytes anywhere: no crash, and a document that still decodes has
// the size its facts give.
TEST(SvgDecoderTest, DamagedDocumentsNeverCrash)
{
    SKIP_WITHOUT_SAMPLE();
    for (const SampleCase& c : SampleSvgs) {
        SCOPED_TRACE(c.name);
        const Bytes whole = ReadAll(SamplePicture(c.name));
        // Every seventh byte, each flipped one way in turn: each decode starts
        // a helper, and a few hundred cover every part of the documents.
        constexpr std::array<std::uint8_t, 3> kFlips = {0x01, 0x20, 0x80};
        for (std::size_t at = 0; at < whole.size(); at += 7) {
            {
                Bytes damaged = whole;
                damaged[at] ^= kFlips[at % kFlips.size()];
                PictureCanvas canvas;
                if (DecodeSvg(damaged, canvas)) {
                    const auto facts = ReadSvgFacts(damaged);
                    ASSERT_TRUE(facts.has_value()) << at;
                    EXPECT_EQ(canvas.Width(), static_cast<std::int32_t>(facts->width)) << at;
                    EXPECT_EQ(canvas.Height(), static_cast<std::int32_t>(facts->height)) << at;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Memory: the picture is rendered whole on a surface of 4 bytes a pixel whose
// rows are given back as they are moved into the canvas; the canvas's memory
// becomes real only as it is written. The peak stays within 1.2 times
// width x height x 4, plus a constant.

TEST(SvgDecoderTest, PeakMemoryStaysNearTheSurfaceOfTheWholePicture)
{
    // Writing 5 to clear_refs starts the peak (VmHWM) again from the present size.
    if (!(std::ofstream("/proc/self/clear_refs") << "5").flush())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    constexpr int kSide = 4000;
    const Bytes bytes = Svg(R"(width="4000" height="4000")", R"~(
        <linearGradient id="g" x2="1" y2="1">
          <stop offset="0" stop-color="#f80"/><stop offset="1" stop-color="#08f"/>
        </linearGradient>
        <rect width="4000" height="4000" fill="url(#g)"/>
        <circle cx="2000" cy="2000" r="1500" fill="#0a0" fill-opacity="0.5"/>)~");
    const long before = StatusKilobytes("VmRSS:");
    PictureCanvas canvas;
    ASSERT_TRUE(DecodeSvg(bytes, canvas));
    const long peak = StatusKilobytes("VmHWM:") - before;
    const long surface = std::int64_t{kSide} * kSide * 4 / 1024;
    EXPECT_LT(peak, surface * 12 / 10 + 16 * 1024) << "peak " << peak << " KiB over " << surface << " KiB";
}

// This process holds the canvas and nothing the size of the picture beside
// it: the rows come from the helper's answer straight into the canvas.
TEST(SvgDecoderTest, ThisProcessHoldsOnlyTheCanvas)
{
    if (!(std::ofstream("/proc/self/clear_refs") << "5").flush())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    constexpr int kSide = 4000;
    const Bytes bytes = Svg(R"(width="4000" height="4000")", R"~(
        <linearGradient id="g" x2="1" y2="1">
          <stop offset="0" stop-color="#f80"/><stop offset="1" stop-color="#08f"/>
        </linearGradient>
        <rect width="4000" height="4000" fill="url(#g)"/>)~");
    const long before = StatusKilobytes("VmRSS:");
    PictureCanvas canvas;
    ASSERT_TRUE(DecodeSvg(bytes, canvas));
    const long peak = StatusKilobytes("VmHWM:") - before;
    const long bitmap = std::int64_t{kSide} * kSide * 3 / 1024;
    EXPECT_LT(peak, bitmap + 8 * 1024) << "peak " << peak << " KiB over a bitmap of " << bitmap << " KiB";
}

// ---------------------------------------------------------------------------
// librsvg runs in the helper: what makes it abort, run on or reach for vast
// memory ends the helper, and this process goes on.

} // namespace
