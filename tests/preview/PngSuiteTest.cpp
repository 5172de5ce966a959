#include "DrawingSurface.h"
#include "PictureBox.h"
#include "QtPictures.h"
#include "modPNG.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path SuiteFolder() { return fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared" / "pngsuite"; }

// The suite's images, sorted; the corrupt ones are those whose names start
// with 'x'.
std::vector<fs::path> SuiteImages(bool corrupt)
{
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(SuiteFolder())) {
        const fs::path& path = entry.path();
        if (path.extension() == ".png" && (path.filename().string()[0] == 'x') == corrupt)
            images.push_back(path);
    }
    std::sort(images.begin(), images.end());
    return images;
}

// The file's bytes without its tRNS chunks. The preview drops transparency
// and shows each pixel's stored colour; Qt keeps it, and for some kinds (low-bit
// grey, 16-bit colour keys) hands back another colour for the keyed pixels.
// Without tRNS the same pixels carry their stored colours through Qt as well.
QByteArray WithoutTransparency(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    QByteArray out(bytes.data(), 8);
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        std::uint32_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
        const std::size_t whole = std::min<std::size_t>(12 + length, bytes.size() - at);
        if (bytes.compare(at + 4, 4, "tRNS") != 0)
            out.append(bytes.data() + at, static_cast<qsizetype>(whole));
        at += whole;
    }
    return out;
}

// Compares the box with Qt's own reading of the file, alpha ignored. Qt's
// reader leaves gamma (gAMA) and colour profiles to the image's colour space
// rather than to the pixels, so the stored samples come through unchanged.
// 16-bit samples are rounded to 8 bits on both sides (Qt through its 64-bit
// pixel formats, the preview with png_set_scale_16); on the suite's images
// the two agree exactly, so no tolerance is given.
::testing::AssertionResult MatchesQt(const platform::PictureBox& box, const fs::path& path)
{
    const QImage reference = QImage::fromData(WithoutTransparency(path), "PNG");
    if (reference.isNull())
        return ::testing::AssertionFailure() << "Qt cannot read it";
    if (reference.pixelFormat().premultiplied() == QPixelFormat::Premultiplied)
        return ::testing::AssertionFailure() << "Qt gave premultiplied pixels; the stored colours are lost";
    if (box.WidthPixels() != reference.width() || box.HeightPixels() != reference.height())
        return ::testing::AssertionFailure() << "box is " << box.WidthPixels() << "x" << box.HeightPixels()
                                             << ", image " << reference.width() << "x" << reference.height();
    const QImage shown = platform::ImageOfBox(box);
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb want = reference.pixel(x, y);
            const QRgb got = shown.pixel(x, y);
            if (qRed(want) != qRed(got) || qGreen(want) != qGreen(got) || qBlue(want) != qBlue(got))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << qRed(got) << "," << qGreen(got) << ","
                       << qBlue(got) << ", Qt reads " << qRed(want) << "," << qGreen(want) << "," << qBlue(want);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(PngSuite, EveryValidImagePreviewsAsQtReadsIt)
{
    if (!fs::is_directory(SuiteFolder()))
        GTEST_SKIP() << "no PngSuite at " << SuiteFolder();
    const std::vector<fs::path> images = SuiteImages(false);
    ASSERT_FALSE(images.empty());
    platform::PictureBox box;
    const int objects = platform::LiveObjectCount();
    const int dcs = platform::LiveDCCount();
    for (const fs::path& path : images) {
        SCOPED_TRACE(path.filename().string());
        ASSERT_TRUE(modPNG::LoadPngPreview(path.string(), box));
        EXPECT_TRUE(MatchesQt(box, path));
    }
    EXPECT_EQ(platform::LiveObjectCount(), objects);
    EXPECT_EQ(platform::LiveDCCount(), dcs);
}

TEST(PngSuite, EveryCorruptImageIsRefused)
{
    if (!fs::is_directory(SuiteFolder()))
        GTEST_SKIP() << "no PngSuite at " << SuiteFolder();
    const std::vector<fs::path> images = SuiteImages(true);
    EXPECT_EQ(images.size(), 14u);
    platform::PictureBox box;
    const QImage before = platform::ImageOfBox(box);
    const int objects = platform::LiveObjectCount();
    const int dcs = platform::LiveDCCount();
    for (const fs::path& path : images) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_FALSE(modPNG::LoadPngPreview(path.string(), box));
        EXPECT_EQ(platform::ImageOfBox(box), before);
    }
    EXPECT_EQ(platform::LiveObjectCount(), objects);
    EXPECT_EQ(platform::LiveDCCount(), dcs);
}

} // namespace
