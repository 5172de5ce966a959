// cDIBSection: sizes and header, states, releases and the two block transfers.

#include "SurfaceTestSupport.h"
#include "cDIBSection.h"

#include <limits>

using namespace platform;
using dibtest::TestSurface;

namespace {

class DIBSectionTest : public dibtest::CountsCheckedTest {};

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

void ExpectEmpty(const cDIBSection& dib)
{
    // An empty object has no DC, no bitmap and no pixel pointer. Width and Height are not checked
    // here because ClearUp keeps them.
    EXPECT_EQ(dib.hdc(), 0u);
    EXPECT_EQ(dib.hDib(), 0u);
    EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
}

// Picture pixel (x, y), counted from the top, read straight from the
// bottom-up pixel memory.
QRgb PixelAt(const cDIBSection& dib, int x, int y)
{
    // The row index is widened to ptrdiff_t before it is multiplied by the stride, so large
    // pictures do not overflow int. Row Height-1-y is picture row y because the memory is
    // bottom-up.
    const std::uint8_t* p =
        dib.DIBSectionBitsPtr() + static_cast<std::ptrdiff_t>(dib.Height() - 1 - y) * dib.BytesPerScanLine() + 3 * x;
    // Memory holds blue, green, red in that order, so the bytes are read back reversed.
    return qRgb(p[2], p[1], p[0]);
}

} // namespace

TEST_F(DIBSectionTest, NewObjectIsEmptyAndReportsNoSize)
{
    const cDIBSection dib;
    ExpectEmpty(dib);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);
    EXPECT_EQ(dib.BytesPerScanLine(), 0);
}

TEST_F(DIBSectionTest, CreateFillsTheHeaderAndMakesRowsOfTheRightStride)
{
    struct Case {
        std::int32_t width, height, stride, imageSize;
    };
    // The stride is width*3 rounded up to 4 bytes, and imageSize is stride*height. For 5x2: 15
    // rounds up to 16, and 16 * 2 = 32.
    const Case cases[] = {{1, 1, 4, 4}, {2, 1, 8, 8}, {3, 1, 12, 12}, {4, 3, 12, 36}, {5, 2, 16, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        cDIBSection dib;
        ASSERT_TRUE(dib.Create(c.width, c.height));
        EXPECT_NE(dib.hdc(), 0u);
        EXPECT_NE(dib.hDib(), 0u);
        ASSERT_NE(dib.DIBSectionBitsPtr(), nullptr);
        // Create selects the new DIB into the DC it made, so the DC can be drawn from at once.
        EXPECT_EQ(CurrentBitmap(dib.hdc()), dib.hDib()) << "the DIB is selected into its own DC";
        EXPECT_EQ(dib.Width(), c.width);
        EXPECT_EQ(dib.Height(), c.height);
        EXPECT_EQ(dib.BytesPerScanLine(), c.stride);

        const BITMAPINFOHEADER& header = dib.BitmapInfo().bmiHeader;
        EXPECT_EQ(header.biSize, 40u);
        EXPECT_EQ(header.biWidth, c.width);
        EXPECT_EQ(header.biHeight, c.height);
        EXPECT_EQ(header.biPlanes, 1);
        EXPECT_EQ(header.biBitCount, 24);
        EXPECT_EQ(header.biCompression, 0u);
        EXPECT_EQ(header.biSizeImage, static_cast<std::uint32_t>(c.imageSize));
        // The resolution fields, colour counts and first palette entry are all left at zero.
        EXPECT_EQ(header.biXPelsPerMeter | header.biYPelsPerMeter, 0);
        EXPECT_EQ(header.biClrUsed | header.biClrImportant, 0u);
        const RGBQUAD& colour = dib.BitmapInfo().bmiColors[0];
        EXPECT_EQ(colour.rgbBlue | colour.rgbGreen | colour.rgbRed | colour.rgbReserved, 0);

        BITMAP record{};
        // The record GetObjectA fills in for the handle shows the surface's own row width, which
        // must agree with BytesPerScanLine.
        ASSERT_EQ(GetObjectA(dib.hDib(), sizeof record, &record), 24);
        EXPECT_EQ(record.bmWidthBytes, c.stride) << "the surface's rows are the class's rows";
        // The whole pixel memory is there to write, padding included.
        std::uint8_t* const bits = dib.DIBSectionBitsPtr();
        // Writing every byte up to imageSize fails if the memory is shorter than stride * height.
        for (std::int32_t i = 0; i < c.imageSize; ++i)
            bits[i] = static_cast<std::uint8_t>(i);
    }
}

TEST_F(DIBSectionTest, FirstBytesOfMemoryShowAtTheBottomLeft)
{
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(3, 2));
    std::uint8_t* bits = dib.DIBSectionBitsPtr();
    // Bytes go blue, green, red, so this makes the first pixel in memory pure blue.
    bits[0] = 255;
    bits[1] = 0;
    bits[2] = 0;
    TestSurface target(TestSurface::Compatible, dibtest::Plain(3, 2, qRgb(9, 9, 9)));
    ASSERT_TRUE(target.Ok());
    dib.PaintPicture(target.dc());
    const QImage painted = target.Image();
    // The first memory row is the bottom row of the picture. The other pixels stay black because a
    // new DIB's memory starts zeroed.
    EXPECT_EQ(painted.pixel(0, 1), qRgb(0, 0, 255)) << "blue at the bottom-left";
    EXPECT_EQ(painted.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(painted.pixel(2, 1), qRgb(0, 0, 0));
}

TEST_F(DIBSectionTest, PaintPictureTakesTheWholeSizeForNegativeExtentsOnly)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
        int paintedWidth, paintedHeight;
    };
    // A negative width or height stands for the whole bitmap's extent, while zero copies nothing.
    const Case cases[] = {
        {"width 0 copies nothing", 0, -1, 0, 0},
        {"height 0 copies nothing", -1, 0, 0, 0},
        {"-1 means the whole bitmap", -1, -1, 4, 3},
        {"any negative value means the whole bitmap", -7, -300, 4, 3},
        {"a part", 2, 1, 2, 1},
    };
    const QImage picture = dibtest::Pattern(4, 3);
    const QImage background = dibtest::Plain(6, 5, qRgb(7, 7, 7));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSurface source(TestSurface::BottomUpDib, picture);
        cDIBSection dib;
        ASSERT_TRUE(dib.Create(4, 3));
        // The DIB is loaded by BitBlt from a bottom-up surface. It should come out upright, so the
        // painted rows are compared with the picture's rows.
        ASSERT_TRUE(BitBlt(dib.hdc(), 0, 0, 4, 3, source.dc(), 0, 0, SRCCOPY));
        TestSurface target(TestSurface::TopDownDib, background);
        dib.PaintPicture(target.dc(), 1, 1, c.width, c.height);
        QImage expected = background;
        for (int y = 0; y < c.paintedHeight; ++y)
            for (int x = 0; x < c.paintedWidth; ++x)
                expected.setPixel(1 + x, 1 + y, picture.pixel(x, y));
        EXPECT_EQ(dibtest::Difference(target.Image(), expected), "");
    }
}

TEST_F(DIBSectionTest, LoadPictureBltLandsAtTheTopLeftWhateverTheSourceOffset)
{
    const QImage picture = dibtest::Pattern(6, 5);
    TestSurface source(TestSurface::Compatible, picture);
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(3, 2));
    // The source rectangle starting at (2, 3), the size of the DIB, is copied to the DIB's own (0,
    // 0).
    dib.LoadPictureBlt(source.dc(), 2, 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(dib, x, y), picture.pixel(2 + x, 3 + y)) << x << "," << y;

    // A smaller rectangle leaves the rest of the bitmap as it was.
    cDIBSection part;
    ASSERT_TRUE(part.Create(3, 2));
    // Only a 1x1 block is copied. The pixels next to it stay at the zero-filled black of a new
    // DIB.
    part.LoadPictureBlt(source.dc(), 4, 1, 1, 1);
    EXPECT_EQ(PixelAt(part, 0, 0), picture.pixel(4, 1));
    EXPECT_EQ(PixelAt(part, 1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(PixelAt(part, 0, 1), qRgb(0, 0, 0));
}

TEST_F(DIBSectionTest, SecondCreateReleasesTheFirstBitmapAndDC)
{
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(8, 8));
    const HDC firstDC = dib.hdc();
    const HBITMAP firstDib = dib.hDib();
    // One bitmap and one DC above the start is the footprint of a single live cDIBSection.
    EXPECT_EQ(LiveObjectCount(), StartObjects() + 1);
    EXPECT_EQ(LiveDCCount(), StartDCs() + 1);

    ASSERT_TRUE(dib.Create(2, 3));
    // The counts are unchanged after the second Create, so the first bitmap and DC were freed, not
    // leaked.
    EXPECT_EQ(LiveObjectCount(), StartObjects() + 1);
    EXPECT_EQ(LiveDCCount(), StartDCs() + 1);
    // GetObjectA on a freed handle returns 0.
    EXPECT_EQ(GetObjectA(firstDib, 24, nullptr), 0) << "the first bitmap is gone";
    EXPECT_EQ(CurrentBitmap(firstDC), 0u) << "the first DC is gone";

    // A failing Create also releases what was there.
    EXPECT_FALSE(dib.Create(0, 3));
    ExpectEmpty(dib);
}

TEST_F(DIBSectionTest, ClearUpEmptiesButKeepsTheSize)
{
    cDIBSection fresh;
    // ClearUp on a never-created object, done twice, does nothing and keeps it empty.
    fresh.ClearUp();
    fresh.ClearUp();
    ExpectEmpty(fresh);

    cDIBSection dib;
    ASSERT_TRUE(dib.Create(5, 2));
    dib.ClearUp();
    ExpectEmpty(dib);
    EXPECT_EQ(dib.Width(), 5);
    EXPECT_EQ(dib.Height(), 2);
    // The size fields stay as they were: width 5 still gives a 16-byte stride.
    EXPECT_EQ(dib.BytesPerScanLine(), 16);
    EXPECT_EQ(LiveObjectCount(), StartObjects());
    EXPECT_EQ(LiveDCCount(), StartDCs());
    dib.ClearUp();
    ExpectEmpty(dib);

    // An empty object's transfers hand a 0 DC on and draw nothing.
    const QImage background = dibtest::Plain(5, 2, qRgb(3, 4, 5));
    TestSurface target(TestSurface::Compatible, background);
    // With no DC of its own, each transfer passes a 0 source or target DC on, so the target image
    // stays as it was.
    dib.PaintPicture(target.dc());
    dib.LoadPictureBlt(target.dc());
    EXPECT_EQ(dibtest::Difference(target.Image(), background), "");
}

TEST_F(DIBSectionTest, RefusedSizesMakeNothingAndReportTheRequest)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
    };
    // The two overflow widths show where the stride check fails. 715827882 * 3 = 2147483646 fits
    // in 32 bits, but adding 3 does not. For 10000 x 100000, the stride of 30000 times the height
    // exceeds the 32-bit range.
    const Case cases[] = {
        {"zero width", 0, 5},
        {"zero height", 5, 0},
        {"negative width", -4, 5},
        {"negative height (would be top-down)", 4, -5},
        {"width * 3 overflows", Int32Max, 1},
        {"width * 3 + 3 overflows", 715827882, 1},
        {"stride * height overflows", 10000, 100000},
        {"fits 32 bits but the surface refuses it", 20000, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDIBSection dib;
        EXPECT_FALSE(dib.Create(c.width, c.height));
        ExpectEmpty(dib);
        // A refused Create still records the requested width and height.
        EXPECT_EQ(dib.Width(), c.width);
        EXPECT_EQ(dib.Height(), c.height);
        EXPECT_EQ(LiveObjectCount(), StartObjects());
        EXPECT_EQ(LiveDCCount(), StartDCs());

        // The out handle starts nonzero so the test can see CreateDIB write 0 on refusal.
        HBITMAP written = 12345;
        EXPECT_FALSE(dib.CreateDIB(0, c.width, c.height, written));
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
    }
}

TEST_F(DIBSectionTest, BytesPerScanLineIsZeroWhenTheWidthOverflows)
{
    cDIBSection dib;
    EXPECT_FALSE(dib.Create(Int32Max, 1));
    // When width * 3 overflows, the stride is reported as 0 and biSizeImage follows it.
    EXPECT_EQ(dib.BytesPerScanLine(), 0);
    EXPECT_EQ(dib.BitmapInfo().bmiHeader.biSizeImage, 0u);
    // 715827881 * 3 + 3 = 2147483646 rounds down to a multiple of 4 as 2147483644, so this stride
    // is kept although no surface is made.
    EXPECT_FALSE(dib.Create(715827881, 1)) << "stride 2147483644 fits, the surface refuses it";
    EXPECT_EQ(dib.BytesPerScanLine(), 2147483644);
}

TEST_F(DIBSectionTest, TeardownReleasesEverything)
{
    {
        cDIBSection dib;
        ASSERT_TRUE(dib.Create(16, 16));
        EXPECT_EQ(LiveObjectCount(), StartObjects() + 1);
    }
    // Leaving the scope destroys the object, and its bitmap and DC are freed with it.
    EXPECT_EQ(LiveObjectCount(), StartObjects());
    EXPECT_EQ(LiveDCCount(), StartDCs());
}
