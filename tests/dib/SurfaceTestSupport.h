/*
 * Supplies the pieces shared by the drawing tests. A fixture checks that the live bitmap and DC
 * counts are the same when each test ends as when it began. Helpers build patterned and plain
 * RGB32 pictures and report where two pictures differ, comparing colour only. TestSurface builds a
 * memory DC with a bitmap selected into it. The bitmap is either a compatible bitmap made from a
 * picture, or a 24-bit DIB whose memory is filled row by row to match the picture in either row
 * order. Tests draw into its DC and read the result back through Image().
 */
#pragma once
// Shared pieces of the drawing-surface, cDIBSection and picture-box tests.

#include "DrawingSurface.h"
#include "QtPictures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <string>

namespace dibtest {

// Every test starts and ends with the same live handles: whatever a test
// makes, on success or failure paths, it must give back.
class CountsCheckedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counts are read before any test code runs, so handles that other tests or the
        // environment already hold are not counted.
        objects_ = platform::LiveObjectCount();
        dcs_ = platform::LiveDCCount();
    }
    void TearDown() override
    {
        // EXPECT rather than ASSERT, so the DC count is still checked after a bitmap mismatch.
        EXPECT_EQ(platform::LiveObjectCount(), objects_) << "bitmaps leaked or over-released";
        EXPECT_EQ(platform::LiveDCCount(), dcs_) << "device contexts leaked or over-released";
    }
    int StartObjects() const { return objects_; }
    int StartDCs() const { return dcs_; }

private:
    int objects_ = 0;
    int dcs_ = 0;
};

// A recognisable picture: every pixel differs from its neighbours.
inline QImage Pattern(int width, int height, int seed = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 16 + 1 + seed) & 0xff, (y * 16 + 2 + seed) & 0xff, (x * 5 + y * 7 + 3) & 0xff));
    return image;
}

inline QImage Plain(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// "" when the two pictures match, otherwise where they first differ.
inline std::string Difference(const QImage& actual, const QImage& expected)
{
    // A size mismatch is reported before any pixels are compared, because pixel() would read
    // outside the smaller image.
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + ", expected " +
               std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if ((actual.pixel(x, y) & 0xffffff) != (expected.pixel(x, y) & 0xffffff))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

// A memory DC with one bitmap of a given kind selected, holding a picture;
// everything is given back on scope exit.
class TestSurface {
public:
    enum Kind { BottomUpDib, TopDownDib, Compatible };

    TestSurface(Kind kind, const QImage& content)
    {
        // The DC is made first because CreateDIBSection takes it.
        dc_ = platform::CreateCompatibleDC(0);
        if (kind == Compatible) {
            bitmap_ = platform::CreateBitmapFromImage(content);
        } else {
            platform::BITMAPINFO info{};
            // 40 is the byte size of the info header that this DIB is described with.
            info.bmiHeader.biSize = 40;
            info.bmiHeader.biWidth = content.width();
            // A negative biHeight asks for a top-down DIB, where the first memory row is the top
            // of the picture.
            info.bmiHeader.biHeight = kind == TopDownDib ? -content.height() : content.height();
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            bitmap_ = platform::CreateDIBSection(dc_, &info, platform::DIB_RGB_COLORS, &bits_, 0, 0);
            // Each row is 3 bytes per pixel, rounded up to a multiple of 4. A width of 5 gives 15
            // + 3 = 18, & ~3 = 16.
            stride_ = (content.width() * 3 + 3) & ~3;
            // If the DIB was not made, bits_ is null and the loop writes nothing. Ok() then
            // reports false.
            for (int y = 0; y < content.height() && bits_ != nullptr; ++y) {
                // In a bottom-up DIB, picture row 0 is the last memory row.
                const int memoryRow = kind == TopDownDib ? y : content.height() - 1 - y;
                for (int x = 0; x < content.width(); ++x) {
                    std::uint8_t* p = bits_ + memoryRow * stride_ + 3 * x;
                    const QRgb c = content.pixel(x, y);
                    p[0] = static_cast<std::uint8_t>(qBlue(c));
                    p[1] = static_cast<std::uint8_t>(qGreen(c));
                    p[2] = static_cast<std::uint8_t>(qRed(c));
                }
            }
        }
        // The returned previous bitmap is kept so the destructor can put it back.
        old_ = platform::SelectObject(dc_, bitmap_);
    }
    ~TestSurface()
    {
        // The original bitmap is selected back before the delete, so the test bitmap is no longer
        // in the DC when it is freed. The DC is deleted last.
        platform::SelectObject(dc_, old_);
        platform::DeleteObject(bitmap_);
        platform::DeleteDC(dc_);
    }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    // old_ is checked too, because a zero result from SelectObject means the bitmap never entered
    // the DC.
    bool Ok() const { return dc_ != 0 && bitmap_ != 0 && old_ != 0; }
    platform::HDC dc() const { return dc_; }
    platform::HBITMAP bitmap() const { return bitmap_; }
    std::uint8_t* bits() const { return bits_; }
    int stride() const { return stride_; }
    QImage Image() const { return platform::ImageOfBitmap(bitmap_); }

private:
    platform::HDC dc_ = 0;
    platform::HBITMAP bitmap_ = 0;
    platform::HGDIOBJ old_ = 0;
    std::uint8_t* bits_ = nullptr;
    int stride_ = 0;
};

inline const char* KindName(TestSurface::Kind kind)
{
    switch (kind) {
    case TestSurface::BottomUpDib:
        return "bottom-up DIB";
    case TestSurface::TopDownDib:
        return "top-down DIB";
    default:
        return "compatible bitmap";
    }
}

} // namespace dibtest
