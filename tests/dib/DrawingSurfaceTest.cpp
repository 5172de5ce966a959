// The drawing surface: handle rules, pixel layout, GetObjectA and BitBlt.

#include "SurfaceTestSupport.h"

#include <cstring>
#include <limits>
#include <vector>

using namespace platform;
using dibtest::TestSurface;

namespace {

class DrawingSurfaceTest : public dibtest::CountsCheckedTest {};

// Builds a 24-bit uncompressed header with the 40-byte header size. A negative height asks for a
// top-down DIB, as the row-order test shows.
BITMAPINFO DibInfo(std::int32_t width, std::int32_t height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// What a clipped copy must give, pixel by pixel: a destination pixel changes
// only when it lies in the rectangle and its source pixel lies on the source.
QImage ReferenceBlit(QImage dest, const QImage& src, long long dx, long long dy, long long w, long long h,
                     long long sx, long long sy)
{
    // Coordinates are long long so that dx + w and x - dx + sx cannot overflow with the int
    // extremes used in the cases. Example: dx = -2, w = 4 and sx = 0 change destination columns 0
    // and 1, taking them from source columns 2 and 3.
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) {
            if (x < dx || x >= dx + w || y < dy || y >= dy + h)
                continue;
            const long long fx = x - dx + sx, fy = y - dy + sy;
            if (fx >= 0 && fx < src.width() && fy >= 0 && fy < src.height())
                dest.setPixel(x, y, src.pixel(static_cast<int>(fx), static_cast<int>(fy)));
        }
    return dest;
}

// Every BitBlt test runs over these three kinds, and the clipping test runs over every ordered
// pair of them.
constexpr TestSurface::Kind AllKinds[] = {TestSurface::BottomUpDib, TestSurface::TopDownDib, TestSurface::Compatible};

} // namespace

TEST_F(DrawingSurfaceTest, MemoryDCHandsBackItsDefaultBitmapAndOwnsIt)
{
    const HDC dc = CreateCompatibleDC(0);
    ASSERT_NE(dc, 0u);
    // A memory DC counts as a live DC from the moment it is made.
    EXPECT_EQ(LiveDCCount(), StartDCs() + 1);
    EXPECT_EQ(LiveObjectCount(), StartObjects()) << "a DC's default bitmap is not a caller's object";
    // The new DC already holds a 1 × 1 bitmap; GetObjectA returns 24, the number of bytes it
    // filled.
    const HBITMAP initial = CurrentBitmap(dc);
    ASSERT_NE(initial, 0u);
    BITMAP record{};
    ASSERT_EQ(GetObjectA(initial, sizeof record, &record), 24);
    EXPECT_EQ(record.bmWidth, 1);
    EXPECT_EQ(record.bmHeight, 1);

    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 3);
    ASSERT_NE(bitmap, 0u);
    // SelectObject returns the bitmap it replaced, which is how the default bitmap is handed back
    // later.
    EXPECT_EQ(SelectObject(dc, bitmap), initial);
    EXPECT_EQ(SelectObject(dc, bitmap), bitmap) << "selecting the selected bitmap again changes nothing";
    EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap must not be deleted";
    EXPECT_FALSE(DeleteObject(initial)) << "the default bitmap belongs to its DC";

    // One DC at a time for a bitmap; another DC's default bitmap is not ours.
    const HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(other, 0u);
    // A bitmap can be selected in only one DC at a time, so the second DC gets 0 for both
    // attempts.
    EXPECT_EQ(SelectObject(other, bitmap), 0u);
    EXPECT_EQ(SelectObject(other, initial), 0u);
    EXPECT_TRUE(DeleteDC(other));

    // Selecting the default back releases the bitmap, after which DeleteObject succeeds.
    EXPECT_EQ(SelectObject(dc, initial), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));

    // Stale handles name nothing any more.
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_FALSE(DeleteObject(bitmap));
    // Deleting the DC also ended its default bitmap, so GetObjectA finds nothing.
    EXPECT_EQ(GetObjectA(initial, sizeof record, &record), 0) << "the default bitmap went with its DC";
    EXPECT_EQ(CurrentBitmap(dc), 0u);
}

TEST_F(DrawingSurfaceTest, DeleteDCLetsGoOfTheSelectedBitmapWithoutDeletingIt)
{
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    ASSERT_NE(SelectObject(dc, bitmap), 0u);
    ASSERT_TRUE(DeleteDC(dc));
    // The bitmap outlives its DC and still counts as one live object.
    EXPECT_EQ(LiveObjectCount(), StartObjects() + 1);
    BITMAP record{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof record, &record), 24);
    EXPECT_TRUE(DeleteObject(bitmap)) << "no longer selected anywhere";
}

TEST_F(DrawingSurfaceTest, HandlesAreNotReusedAndKindsAreNotConfused)
{
    const HDC dc = CreateCompatibleDC(0);
    const HBITMAP first = CreateCompatibleBitmap(dc, 1, 1);
    ASSERT_TRUE(DeleteObject(first));
    const HBITMAP second = CreateCompatibleBitmap(dc, 1, 1);
    // A freed handle value is not handed out again, so the stale first handle cannot be selected.
    EXPECT_NE(second, first);
    EXPECT_EQ(SelectObject(dc, first), 0u);
    // A DC is no bitmap and a bitmap no DC.
    EXPECT_FALSE(DeleteObject(dc));
    EXPECT_FALSE(DeleteDC(second));
    EXPECT_EQ(SelectObject(dc, dc), 0u);
    EXPECT_EQ(SelectObject(second, second), 0u);
    // This fails even with a null buffer, which for a real bitmap returns the size.
    EXPECT_EQ(GetObjectA(dc, 24, nullptr), 0);
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DrawingSurfaceTest, GetObjectADescribesEveryKindOfBitmap)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
        bool dib;
        std::int32_t widthBytes;
        std::uint16_t bits;
        std::int32_t reportedHeight;
    };
    // Row bytes are padded to a multiple of 4. 5 pixels × 3 bytes = 15 rounds up to 16, while 4 ×
    // 3 = 12 needs no padding. The compatible kind uses 32 bits, so 5 × 4 = 20.
    const Case cases[] = {
        {"bottom-up DIB", 5, 3, true, 16, 24, 3},
        {"top-down DIB reports a positive height", 5, -3, true, 16, 24, 3},
        {"DIB without padding", 4, 2, true, 12, 24, 2},
        {"compatible bitmap", 5, 3, false, 20, 32, 3},
    };
    const HDC dc = CreateCompatibleDC(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t* bits = nullptr;
        const BITMAPINFO info = DibInfo(c.width, c.height);
        const HBITMAP bitmap = c.dib ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, 0, 0)
                                     : CreateCompatibleBitmap(dc, c.width, c.height);
        ASSERT_NE(bitmap, 0u);
        BITMAP record;
        // Filling the record with 0x5a first shows that every field is written, including bmBits,
        // which reads 0 even for a DIB.
        std::memset(&record, 0x5a, sizeof record);
        ASSERT_EQ(GetObjectA(bitmap, sizeof record, &record), 24);
        EXPECT_EQ(record.bmType, 0);
        EXPECT_EQ(record.bmWidth, c.width);
        EXPECT_EQ(record.bmHeight, c.reportedHeight);
        EXPECT_EQ(record.bmWidthBytes, c.widthBytes);
        EXPECT_EQ(record.bmPlanes, 1);
        EXPECT_EQ(record.bmBitsPixel, c.bits);
        EXPECT_EQ(record.bmBits, 0u);
        EXPECT_TRUE(DeleteObject(bitmap));
    }

    // A short buffer gets only what fits; no buffer asks for the size.
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, 7, 2);
    std::uint8_t buffer[24];
    std::memset(buffer, 0xee, sizeof buffer);
    // An 8-byte buffer holds bmType and bmWidth, with bmWidth at offset 4; byte 8 must keep its
    // fill.
    EXPECT_EQ(GetObjectA(bitmap, 8, buffer), 8);
    std::int32_t width = 0;
    std::memcpy(&width, buffer + 4, 4);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(buffer[8], 0xee) << "wrote past the size given";
    // Size 0 gives 0, a null buffer returns the full 24, and a null handle gives 0.
    EXPECT_EQ(GetObjectA(bitmap, 0, buffer), 0);
    EXPECT_EQ(GetObjectA(bitmap, 24, nullptr), 24);
    EXPECT_EQ(GetObjectA(0, 24, buffer), 0);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DrawingSurfaceTest, CreateDIBSectionRefusesWhatItCannotMake)
{
    struct Case {
        const char* name;
        BITMAPINFO info;
        std::uint32_t usage = DIB_RGB_COLORS;
        HANDLE section = 0;
        std::uint32_t offset = 0;
    };
    // Each case differs from a valid 24-bit RGB request in one respect; usage, section and offset
    // default to the accepted values.
    std::vector<Case> cases;
    cases.push_back({"zero width", DibInfo(0, 4)});
    cases.push_back({"negative width", DibInfo(-3, 4)});
    cases.push_back({"zero height", DibInfo(4, 0)});
    // 40000 × 40000 is over the size cap, and the int32 extremes must be refused without overflow.
    cases.push_back({"over the size cap", DibInfo(40000, 40000)});
    cases.push_back({"largest sizes", DibInfo(std::numeric_limits<std::int32_t>::max(),
                                                std::numeric_limits<std::int32_t>::min())});
    Case bits32{"32 bits a pixel", DibInfo(4, 4)};
    bits32.info.bmiHeader.biBitCount = 32;
    cases.push_back(bits32);
    Case compressed{"compressed", DibInfo(4, 4)};
    compressed.info.bmiHeader.biCompression = 1;
    cases.push_back(compressed);
    Case shortHeader{"short header", DibInfo(4, 4)};
    shortHeader.info.bmiHeader.biSize = 12;
    cases.push_back(shortHeader);
    Case palette{"palette usage", DibInfo(4, 4)};
    palette.usage = 1;
    cases.push_back(palette);
    Case mapped{"file mapping", DibInfo(4, 4)};
    mapped.section = 7;
    cases.push_back(mapped);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t dummy = 0;
        // bits starts on a dummy byte so the test can see that a failed call resets it to nullptr.
        std::uint8_t* bits = &dummy;
        EXPECT_EQ(CreateDIBSection(0, &c.info, c.usage, &bits, c.section, c.offset), 0u);
        EXPECT_EQ(bits, nullptr);
    }
    std::uint8_t* bits = nullptr;
    // A null header is refused. DC 0 is accepted, as the row-order test below shows, but an
    // unknown DC handle is not.
    EXPECT_EQ(CreateDIBSection(0, nullptr, DIB_RGB_COLORS, &bits, 0, 0), 0u);
    const BITMAPINFO fine = DibInfo(2, 2);
    EXPECT_EQ(CreateDIBSection(0x7fff0000u, &fine, DIB_RGB_COLORS, &bits, 0, 0), 0u) << "unknown DC";

    // The compatible kind has the same limits.
    const HDC dc = CreateCompatibleDC(0);
    // Zero or negative sizes, an oversize request and int32 max are refused. Unlike
    // CreateDIBSection, DC 0 is refused here, and a null QImage gives no bitmap.
    EXPECT_EQ(CreateCompatibleBitmap(dc, 0, 5), 0u);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 5, -1), 0u);
    EXPECT_EQ(CreateCompatibleBitmap(dc, 100000, 100000), 0u);
    EXPECT_EQ(CreateCompatibleBitmap(dc, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()), 0u);
    EXPECT_EQ(CreateCompatibleBitmap(0, 5, 5), 0u);
    EXPECT_EQ(CreateBitmapFromImage(QImage()), 0u);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DrawingSurfaceTest, DibMemoryIsClearedAndLaidOutByRowOrder)
{
    for (const bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const BITMAPINFO info = DibInfo(3, topDown ? -2 : 2);
        std::uint8_t* bits = nullptr;
        const HBITMAP bitmap = CreateDIBSection(0, &info, DIB_RGB_COLORS, &bits, 0, 0);
        ASSERT_NE(bitmap, 0u);
        ASSERT_NE(bits, nullptr);
        // 3 pixels × 3 bytes = 9, padded to 12, times 2 rows gives the 24 bytes checked, all of
        // them cleared.
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(bits[i], 0) << "byte " << i;
        // Memory row 0, pixel 1: blue-green-red.
        bits[3] = 0x30;
        bits[4] = 0x20;
        bits[5] = 0x10;
        const QImage image = ImageOfBitmap(bitmap);
        ASSERT_EQ(image.size(), QSize(3, 2));
        // Bottom-up memory stores the image's bottom row first, so memory row 0 is image row 1;
        // top-down memory stores image row 0 first.
        EXPECT_EQ(image.pixel(1, topDown ? 0 : 1), qRgb(0x10, 0x20, 0x30));
        EXPECT_EQ(image.pixel(1, topDown ? 1 : 0), qRgb(0, 0, 0));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(DrawingSurfaceTest, BitBltClipsToBothSurfacesBetweenEveryKind)
{
    struct Case {
        const char* name;
        int dx, dy, w, h, sx, sy;
    };
    // Source 4 x 3, destination 5 x 4.
    const Case cases[] = {
        {"whole source", 0, 0, 4, 3, 0, 0},
        {"inside, offset", 1, 1, 2, 2, 1, 0},
        {"negative destination offset", -2, -1, 4, 3, 0, 0},
        {"negative source offset", 0, 0, 4, 3, -1, -2},
        {"beyond the destination's right and bottom", 3, 2, 4, 3, 0, 0},
        {"beyond the source's right and bottom", 0, 0, 9, 9, 2, 1},
        {"far outside", 50, 50, 4, 3, 0, 0},
        {"source far outside", 0, 0, 4, 3, -40, 0},
        {"zero width", 0, 0, 0, 3, 0, 0},
        {"zero height", 0, 0, 4, 0, 0, 0},
        {"negative width", 2, 0, -2, 3, 0, 0},
        {"negative height", 0, 2, 4, -2, 0, 0},
        {"extreme values", std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
         std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0},
        {"huge rectangle from a negative origin", -3, -3, std::numeric_limits<int>::max(),
         std::numeric_limits<int>::max(), 0, 0},
    };
    const QImage source = dibtest::Pattern(4, 3);
    const QImage background = dibtest::Plain(5, 4, qRgb(0x55, 0x66, 0x77));
    for (const auto fromKind : AllKinds)
        for (const auto toKind : AllKinds)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(dibtest::KindName(fromKind)) + " -> " + dibtest::KindName(toKind) + ": " +
                             c.name);
                TestSurface from(fromKind, source);
                TestSurface to(toKind, background);
                ASSERT_TRUE(from.Ok() && to.Ok());
                // BitBlt reports success even when clipping leaves nothing to copy; the result
                // must then match the reference pixel for pixel.
                EXPECT_TRUE(BitBlt(to.dc(), c.dx, c.dy, c.w, c.h, from.dc(), c.sx, c.sy, SRCCOPY));
                EXPECT_EQ(dibtest::Difference(to.Image(), ReferenceBlit(background, source, c.dx, c.dy, c.w, c.h,
                                                                          c.sx, c.sy)),
                          "");
                EXPECT_EQ(dibtest::Difference(from.Image(), source), "") << "the source changed";
            }
}

TEST_F(DrawingSurfaceTest, BitBltOntoItselfCopiesAsIfTheSourceWereReadFirst)
{
    struct Shift {
        int dx, dy, sx, sy;
    };
    // Each shift moves the whole 6 × 5 surface onto itself in a different direction, so overlap is
    // tested for each direction of copy. The reference reads from start, an untouched image.
    const Shift shifts[] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {2, 0, 0, 0}, {0, 0, 0, 2}, {0, 2, 0, 0}, {1, 0, 0, 3}};
    const QImage start = dibtest::Pattern(6, 5);
    for (const auto kind : AllKinds)
        for (const Shift& s : shifts) {
            SCOPED_TRACE(std::string(dibtest::KindName(kind)) + " shift " + std::to_string(s.dx) + "," +
                         std::to_string(s.dy) + " from " + std::to_string(s.sx) + "," + std::to_string(s.sy));
            TestSurface surface(kind, start);
            ASSERT_TRUE(surface.Ok());
            EXPECT_TRUE(BitBlt(surface.dc(), s.dx, s.dy, 6, 5, surface.dc(), s.sx, s.sy, SRCCOPY));
            EXPECT_EQ(dibtest::Difference(surface.Image(), ReferenceBlit(start, start, s.dx, s.dy, 6, 5, s.sx, s.sy)),
                      "");
        }
}

TEST_F(DrawingSurfaceTest, DibToCompatibleAndBackKeepsEveryByteAndThePadding)
{
    const QImage picture = dibtest::Pattern(5, 3, 9);
    TestSurface dib(TestSurface::BottomUpDib, picture);
    TestSurface ddb(TestSurface::Compatible, dibtest::Plain(5, 3, 0));
    TestSurface back(TestSurface::TopDownDib, dibtest::Plain(5, 3, 0));
    ASSERT_TRUE(dib.Ok() && ddb.Ok() && back.Ok());
    // Bytes after each row's last pixel belong to no pixel: a copy leaves them.
    for (int row = 0; row < 3; ++row)
        back.bits()[row * back.stride() + 15] = 0xab;

    // The picture goes from the bottom-up DIB to the compatible bitmap and on to the top-down DIB.
    ASSERT_TRUE(BitBlt(ddb.dc(), 0, 0, 5, 3, dib.dc(), 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(back.dc(), 0, 0, 5, 3, ddb.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dibtest::Difference(back.Image(), picture), "");
    for (int row = 0; row < 3; ++row) {
        // Top-down and bottom-up memory hold the same rows in opposite order.
        EXPECT_EQ(std::memcmp(back.bits() + row * back.stride(), dib.bits() + (2 - row) * dib.stride(), 15), 0);
        EXPECT_EQ(back.bits()[row * back.stride() + 15], 0xab);
    }
}

TEST_F(DrawingSurfaceTest, BitBltRefusesBadHandlesScreensAndOtherRasterOperations)
{
    const QImage picture = dibtest::Pattern(3, 3);
    const QImage background = dibtest::Plain(3, 3, qRgb(1, 2, 3));
    TestSurface from(TestSurface::BottomUpDib, picture);
    TestSurface to(TestSurface::Compatible, background);
    const HDC screen = GetDC(GetDesktopWindow());
    ASSERT_NE(screen, 0u);
    struct Case {
        const char* name;
        HDC dest, source;
        std::uint32_t rop;
    };
    // Each case must fail and leave the destination unchanged. A bitmap handle where a DC is
    // needed, an unknown handle, the screen DC on either side, and raster operations other than
    // SRCCOPY are all refused.
    const Case cases[] = {
        {"no destination", 0, from.dc(), SRCCOPY},
        {"no source", to.dc(), 0, SRCCOPY},
        {"unknown destination", 0x7ffffff0u, from.dc(), SRCCOPY},
        {"a bitmap handle as source", to.dc(), from.bitmap(), SRCCOPY},
        {"screen as destination", screen, from.dc(), SRCCOPY},
        {"screen as source", to.dc(), screen, SRCCOPY},
        {"SRCPAINT", to.dc(), from.dc(), 0x00EE0086u},
        {"BLACKNESS", to.dc(), from.dc(), 0x00000042u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(BitBlt(c.dest, 0, 0, 3, 3, c.source, 0, 0, c.rop));
        EXPECT_EQ(dibtest::Difference(to.Image(), background), "");
    }
    // Releasing the live screen DC returns 1.
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 1);
}

TEST_F(DrawingSurfaceTest, ScreenDCIsLiveUntilReleasedAndServesAsReference)
{
    const HDC screen = GetDC(GetDesktopWindow());
    ASSERT_NE(screen, 0u);
    // A screen DC counts as live from GetDC until ReleaseDC.
    EXPECT_EQ(LiveDCCount(), StartDCs() + 1);
    EXPECT_EQ(CurrentBitmap(screen), 0u);
    // The screen DC serves as the reference for a new memory DC and a compatible bitmap, though
    // nothing can be selected into it.
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 2);
    EXPECT_NE(memory, 0u);
    EXPECT_NE(bitmap, 0u);
    EXPECT_EQ(SelectObject(screen, bitmap), 0u) << "nothing is selected into the screen";
    EXPECT_FALSE(DeleteDC(screen)) << "a screen DC is released, not deleted";
    // ReleaseDC on a memory DC returns 0 and leaves it alive, so it can be deleted below.
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), memory), 0) << "a memory DC is deleted, not released";
    EXPECT_EQ(GetDC(0x1234u), 0u) << "no such window";

    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 1);
    EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 0) << "released twice";
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
}

TEST_F(DrawingSurfaceTest, QtBridgesCopyPixelsBothWays)
{
    const QImage picture = dibtest::Pattern(7, 4);
    // The bitmap is made from RGB888 pixels but read back as RGB32, so only the format changes,
    // not the pixels.
    const HBITMAP bitmap = CreateBitmapFromImage(picture.convertToFormat(QImage::Format_RGB888));
    ASSERT_NE(bitmap, 0u);
    const QImage copy = ImageOfBitmap(bitmap);
    EXPECT_EQ(copy.format(), QImage::Format_RGB32);
    EXPECT_EQ(dibtest::Difference(copy, picture), "");
    EXPECT_TRUE(DeleteObject(bitmap));
    // After deletion ImageOfBitmap gives a null image, and CurrentBitmap of DC 0 gives 0.
    EXPECT_TRUE(ImageOfBitmap(bitmap).isNull());
    EXPECT_EQ(CurrentBitmap(0), 0u);
}
