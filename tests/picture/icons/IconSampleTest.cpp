// The BMP and ICO previews on the shared sample: every picture against its
// reference and the README's table, cut and flipped, and other kinds refused.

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

// The sample's pictures whose names start with prefix, sorted.
std::vector<std::string> SamplePictures(const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(picturetest::KindsSample() / "pictures")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Rows of the README's table of pictures: name -> width, height, frames.
struct TableRow {
    std::uint32_t width = 0, height = 0, frames = 0;
};
std::map<std::string, TableRow> ReadmeTable()
{
    std::map<std::string, TableRow> rows;
    std::ifstream in(picturetest::KindsSample() / "README.md");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        for (std::size_t at = 0, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            cells.push_back(line.substr(at, bar - at));
        TableRow row;
        char name[128] = {};
        if (cells.size() > 5 && std::sscanf(cells[1].c_str(), " `%127[^`]`", name) == 1 &&
            std::sscanf(cells[3].c_str(), "%u x %u", &row.width, &row.height) == 2 &&
            std::sscanf(cells[4].c_str(), "%u", &row.frames) == 1)
            rows.emplace(name, row);
    }
    return rows;
}

// Every bmp-* and ico-* picture decodes as its reference. Tolerance 0, but 1
// for the 16-bit BMP: its 5- and 6-bit samples are widened here as value *
// 255 / max rounded, and ImageMagick's widening differs by 1 for some values.
TEST(IconSample, EveryPictureMatchesItsReference)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    std::vector<std::string> names = SamplePictures("bmp-");
    const std::vector<std::string> icons = SamplePictures("ico-");
    ASSERT_GE(names.size(), 8u);
    ASSERT_GE(icons.size(), 2u);
    names.insert(names.end(), icons.begin(), icons.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        const auto reference = picturetest::ReadRgbaPng(picturetest::SampleReference(name));
        ASSERT_TRUE(reference);
        PictureCanvas canvas;
        std::string why;
        ASSERT_TRUE(DecodeKind(name.starts_with("ico-"), bytes, canvas, &why)) << why;
        const int tolerance = name == "bmp-16bit-565.bmp" ? 1 : 0;
        const auto comparison = picturetest::Compare(canvas, *reference, tolerance);
        EXPECT_TRUE(comparison.sameSize);
        EXPECT_EQ(comparison.pixelsBeyond, 0) << "largest difference " << comparison.maxDifference;
    }
}

TEST(IconSample, FactsMatchTheReadmeTable)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    const auto table = ReadmeTable();
    int checked = 0;
    for (const auto& [name, row] : table) {
        const bool ico = name.starts_with("ico-");
        if (!ico && !name.starts_with("bmp-"))
            continue;
        SCOPED_TRACE(name);
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        for (const auto& facts : {FactsOf(ico, bytes), ReadPictureFacts(bytes)}) {
            ASSERT_TRUE(facts);
            EXPECT_EQ(facts->kind, ico ? PictureKind::Ico : PictureKind::Bmp);
            EXPECT_EQ(facts->width, row.width);
            EXPECT_EQ(facts->height, row.height);
            EXPECT_EQ(facts->frames, row.frames);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 10);
}

// Cut at every byte: an uncompressed BMP or an ICO is refused (decode and
// facts alike) until every byte it reads is there; an RLE stream shows what
// it decoded, each pixel as the whole file's or black. Bytes of the headers
// flipped never crash.
TEST(IconSample, CutAndFlippedPicturesNeverCrashOrSucceedWrongly)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    std::vector<std::string> names = SamplePictures("bmp-");
    const std::vector<std::string> icons = SamplePictures("ico-");
    names.insert(names.end(), icons.begin(), icons.end());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool ico = name.starts_with("ico-");
        const bool rle = name.find("rle") != std::string::npos;
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        PictureCanvas whole;
        ASSERT_TRUE(DecodeKind(ico, bytes, whole));
        const auto wholePixels = Pixels(whole);
        const std::size_t pixelsAt = ico ? 0 : Le32At(bytes, kPixelsAtField);
        std::size_t shown = 0;
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const Bytes part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));  // its own block, for sanitizers
            PictureCanvas canvas;
            const bool decoded = DecodeKind(ico, part, canvas);
            ASSERT_EQ(decoded, FactsOf(ico, part).has_value()) << "cut at " << cut;
            if (!decoded)
                continue;
            ++shown;
            ASSERT_FALSE(ico) << "cut at " << cut;
            const auto pixels = Pixels(canvas);
            ASSERT_EQ(pixels.size(), wholePixels.size());
            for (std::size_t i = 0; i < pixels.size(); ++i)
                ASSERT_TRUE(pixels[i] == wholePixels[i] || pixels[i] == K) << "cut at " << cut << ", pixel " << i;
        }
        if (rle) {
            EXPECT_EQ(shown, bytes.size() - pixelsAt - 1);  // every cut after the first byte of the stream
        } else if (!ico) {
            EXPECT_LE(shown, 3u);  // at most the last row's padding may be missing
        }
        for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 160); ++at) {
            for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
                auto damaged = bytes;
                damaged[at] ^= flip;
                PictureCanvas canvas;
                if (DecodeKind(ico, damaged, canvas)) {
                    const auto facts = FactsOf(ico, damaged);
                    ASSERT_TRUE(facts);
                    EXPECT_EQ(std::int64_t{canvas.Width()}, std::int64_t{facts->width});
                    EXPECT_EQ(std::int64_t{canvas.Height()}, std::int64_t{facts->height});
                }
            }
        }
    }
}

TEST(IconSample, NotTheirKindIsRefused)
{
    if (!fs::exists(picturetest::KindsSample()))
        GTEST_SKIP() << "no picture sample";
    for (const std::string& name : SamplePictures("")) {
        const bool bmp = name.starts_with("bmp-");
        const bool ico = name.starts_with("ico-");
        const auto bytes = picturetest::ReadAll(picturetest::SamplePicture(name));
        PictureCanvas canvas;
        if (!bmp) {
            EXPECT_FALSE(DecodeBmp(bytes, canvas) || ReadBmpFacts(bytes)) << name;
        }
        if (!ico) {
            EXPECT_FALSE(DecodeIco(bytes, canvas) || ReadIcoFacts(bytes)) << name;
        }
    }
}

} // namespace
