// The picture box: units, size, clearing, and its device context as a
// drawing target.

#include "PictureBox.h"
#include "SurfaceTestSupport.h"
#include "cDIBSection.h"

#include <limits>

using namespace platform;

namespace {

class PictureBoxTest : public dibtest::CountsCheckedTest {};

} // namespace

TEST_F(PictureBoxTest, ConvertsBetweenPixelsTwipsAndPoints)
{
    struct Case {
        double value;
        std::int16_t from, to;
        double expected;
    };
    const Case cases[] = {
        {1, vbPixels, vbTwips, 15},   {4000, vbPixels, vbTwips, 60000}, {30, vbTwips, vbPixels, 2},
        {1, vbPoints, vbTwips, 20},   {3, vbPixels, vbPoints, 2.25},    {9, vbPoints, vbPixels, 12},
        {7, vbTwips, vbTwips, 7},     {7, vbPixels, vbPixels, 7},       {10, vbPixels, vbUser, 150},
    };
    const PictureBox box(2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        EXPECT_DOUBLE_EQ(box.ScaleX(c.value, c.from, c.to), c.expected);
        EXPECT_DOUBLE_EQ(box.ScaleY(c.value, c.from, c.to), c.expected);
    }
    EXPECT_EQ(box.ScaleMode(), vbTwips);
}

TEST_F(PictureBoxTest, SizeIsInTwipsAndRoundsToWholePixels)
{
    // 96 pixels times 15 twips per pixel gives 1440 twips.
    PictureBox box(96, 48);
    EXPECT_EQ(box.Width(), 1440);
    EXPECT_EQ(box.Height(), 720);
    struct Case {
        std::int32_t twips, pixels;
    };
    // Twips are rounded to the nearest whole pixel. 157 / 15 = 10.47 rounds to 10, 158 / 15 =
    // 10.53 rounds to 11, and 7 rounds to 0 while 8 rounds to 1.
    const Case cases[] = {{150, 10}, {157, 10}, {158, 11}, {7, 0}, {8, 1}, {0, 0}, {-15, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twips);
        // Resetting to 150 twips (10 pixels) before each case gives the refused negative case a
        // known width to keep.
        box.SetWidth(150);
        box.SetWidth(c.twips);
        // A negative width is refused and keeps the one before.
        EXPECT_EQ(box.WidthPixels(), c.twips < 0 ? 10 : c.pixels);
        // Width reads back as whole pixels times 15, not the twips that were asked for.
        EXPECT_EQ(box.Width(), box.WidthPixels() * TwipsPerPixel);
    }
    box.SetHeight(75);
    EXPECT_EQ(box.HeightPixels(), 5);
}

TEST_F(PictureBoxTest, GrowsToALargePictureAndBackKeepingItsHandles)
{
    PictureBox box(10, 10);
    // Counts onChanged calls, so the test can check that each resize reports a change.
    int changes = 0;
    box.onChanged = [&] { ++changes; };
    const HDC dc = box.hDC();
    // Handle counts are taken after the DC exists, so a resize must leave both counts exactly
    // where they were.
    const int objects = LiveObjectCount();
    const int dcs = LiveDCCount();

    box.SetWidth(4000 * TwipsPerPixel);
    box.SetHeight(3000 * TwipsPerPixel);
    EXPECT_EQ(box.WidthPixels(), 4000);
    EXPECT_EQ(box.HeightPixels(), 3000);
    EXPECT_EQ(box.hDC(), dc) << "the DC outlives a resize";
    EXPECT_EQ(LiveObjectCount(), objects) << "the old image is deleted, not leaked";
    EXPECT_EQ(LiveDCCount(), dcs);
    EXPECT_GE(changes, 2);
    const QImage large = platform::ImageOfBox(box);
    ASSERT_EQ(large.size(), QSize(4000, 3000));
    // The far corner is checked because it lies outside the old 10x10 picture and must have been
    // cleared to white.
    EXPECT_EQ(large.pixel(3999, 2999), qRgb(255, 255, 255)) << "a resized box is cleared to BackColor";

    box.SetWidth(3 * TwipsPerPixel);
    box.SetHeight(2 * TwipsPerPixel);
    EXPECT_EQ(platform::ImageOfBox(box).size(), QSize(3, 2));
    EXPECT_EQ(LiveObjectCount(), objects);

    // An empty box and back again.
    box.SetWidth(0);
    // A zero width leaves no image at all, but the DC stays and a later SetWidth makes a picture
    // again at the kept height of 2.
    EXPECT_TRUE(platform::ImageOfBox(box).isNull());
    box.SetWidth(4 * TwipsPerPixel);
    EXPECT_EQ(platform::ImageOfBox(box).size(), QSize(4, 2));
    EXPECT_EQ(LiveObjectCount(), objects);
    EXPECT_EQ(LiveDCCount(), dcs);
}

TEST_F(PictureBoxTest, RefusesAbsurdSizesAndKeepsItsImage)
{
    // The box starts at 20000 pixels wide, so each refused request below has a large existing
    // image to leave untouched.
    PictureBox box(20000, 3);
    box.SetBackColor({10, 20, 30});
    box.Cls();
    const QImage before = platform::ImageOfBox(box);
    // Int32Max twips cannot be turned into a pixel width, so the request is refused.
    box.SetWidth(std::numeric_limits<std::int32_t>::max()); // too wide to measure in twips
    // 20000 x 20000 is the size cDIBSectionTest shows the surface refusing, so this height is
    // refused even though 20000 pixels converts to twips without trouble.
    box.SetHeight(20000 * TwipsPerPixel);                   // over the drawing surface's cap
    // A picture too large for the surface is refused as well, so the box keeps its size and its
    // earlier cleared pixels.
    platform::SetBoxPicture(box, QImage(20000, 20000, QImage::Format_Mono));
    EXPECT_EQ(box.WidthPixels(), 20000);
    EXPECT_EQ(box.HeightPixels(), 3);
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), before), "");
}

TEST_F(PictureBoxTest, ClsFillsWithTheBackColour)
{
    PictureBox box(5, 4);
    const QImage picture = dibtest::Pattern(5, 4);
    platform::SetBoxPicture(box, picture);
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), picture), "");
    box.SetBackColor({200, 100, 50});
    // Cls replaces the loaded picture in full with BackColor.
    box.Cls();
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), dibtest::Plain(5, 4, qRgb(200, 100, 50))), "");
}

// ClsAround clears all but the rectangle a picture is about to cover, which
// keeps what it held; a resize clears with the colour of its time, even when
// the clear is made only once the pixels are next used.
TEST_F(PictureBoxTest, ClsAroundLeavesTheCoveredCornerAndResizesClearWithTheirColour)
{
    PictureBox box(5, 4);
    const QImage picture = dibtest::Pattern(5, 4);
    platform::SetBoxPicture(box, picture);
    box.SetBackColor({9, 8, 7});
    // Only the top-left 3x2 keeps the picture, and every pixel outside it takes BackColor.
    box.ClsAround(3, 2);
    QImage expected = dibtest::Plain(5, 4, qRgb(9, 8, 7));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expected.setPixel(x, y, picture.pixel(x, y));
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), expected), "");
    box.ClsAround(5, 4); // all covered: nothing changes
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), expected), "");

    // The grow clears with (9,8,7), the colour current at the resize. Changing BackColor straight
    // after must not recolour those pixels, even if the clear is carried out late.
    box.SetWidth(6 * TwipsPerPixel);
    box.SetBackColor({200, 100, 50});
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), dibtest::Plain(6, 4, qRgb(9, 8, 7))), "");
    box.SetHeight(3 * TwipsPerPixel);
    // ClsAround(0, 0) leaves no rectangle covered, so it clears the whole box with the colour
    // current now.
    box.ClsAround(0, 0);
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), dibtest::Plain(6, 3, qRgb(200, 100, 50))), "");
}

TEST_F(PictureBoxTest, PaintingADibIntoHDCShowsItUprightInTheImage)
{
    PictureBox box(6, 5);
    box.SetBackColor({1, 2, 3});
    box.Cls();
    int refreshes = 0;
    // onChanged is hooked up after Cls, so only what follows is counted.
    box.onChanged = [&] { ++refreshes; };

    const QImage picture = dibtest::Pattern(3, 2);
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(3, 2));
    // Fill the bottom-up memory so that it shows as `picture`.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The DIB is bottom-up, so picture row y sits at memory row (1 - y). Each pixel is
            // stored as blue, green, red.
            std::uint8_t* p = dib.DIBSectionBitsPtr() + (1 - y) * dib.BytesPerScanLine() + 3 * x;
            p[0] = static_cast<std::uint8_t>(qBlue(picture.pixel(x, y)));
            p[1] = static_cast<std::uint8_t>(qGreen(picture.pixel(x, y)));
            p[2] = static_cast<std::uint8_t>(qRed(picture.pixel(x, y)));
        }
    dib.PaintPicture(box.hDC(), 0, 0, 3, 2, 0, 0, SRCCOPY);
    // With the whole 3x2 drawn at (4, 4) in a 6x5 box, only picture row 0, columns 0 and 1, lands
    // inside the box.
    dib.PaintPicture(box.hDC(), 4, 4); // clipped at the box's right and bottom
    box.Refresh();
    // Drawing through hDC does not raise onChanged by itself. Only the explicit Refresh does,
    // which is why the count is exactly 1.
    EXPECT_EQ(refreshes, 1);

    QImage expected = dibtest::Plain(6, 5, qRgb(1, 2, 3));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expected.setPixel(x, y, picture.pixel(x, y));
    expected.setPixel(4, 4, picture.pixel(0, 0));
    expected.setPixel(5, 4, picture.pixel(1, 0));
    EXPECT_EQ(dibtest::Difference(platform::ImageOfBox(box), expected), "");
}

TEST_F(PictureBoxTest, SetPictureTakesThePicturesSizeAndShowsTransparencyAsBackColour)
{
    PictureBox box(2, 2);
    box.SetBackColor({0, 0, 255});
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(255, 0, 0, 0));
    // Half-transparent pixels are blended over BackColor. Green 255 at alpha 128 over blue 255
    // gives green 255*128/255 = 128 and blue 255*127/255 = 127.
    picture.setPixel(2, 0, qRgba(0, 255, 0, 128));
    platform::SetBoxPicture(box, picture);
    // SetBoxPicture resizes the box to the picture, here from 2x2 to 3x1.
    EXPECT_EQ(box.WidthPixels(), 3);
    EXPECT_EQ(box.HeightPixels(), 1);
    const QImage shown = platform::ImageOfBox(box);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
    // A fully transparent pixel shows plain BackColor.
    EXPECT_EQ(shown.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(2, 0), qRgb(0, 128, 127));
}

TEST_F(PictureBoxTest, GivesBackItsHandlesWhenDestroyed)
{
    {
        PictureBox box(20, 20);
        box.SetWidth(300);
        // A live box holds one bitmap and one DC above the starting counts, even after a resize.
        EXPECT_EQ(LiveObjectCount(), StartObjects() + 1);
        EXPECT_EQ(LiveDCCount(), StartDCs() + 1);
    }
    // The base fixture checks that the counts are back to the start.
}
