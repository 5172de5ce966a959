// StdPicture and cDIBSection::CreateFromPicture: the picture's size and
// pixels, upright, from an image or a file; a picture that cannot be read
// leaves the object empty; handles are released on every path.

#include "DibFixture.h"
#include "QtPictures.h"
#include "StdPicture.h"
#include "cDIBSection.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <functional>

namespace {

// 16 x 8 with a different colour in every pixel and a marked top-left.
QImage SixteenByEight()
{
    // Red runs 0 to 225 in steps of 15 and green 0 to 210 in steps of 30, so no two pixels share a
    // colour.
    QImage image(16, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(x * 15, y * 30, 100));
    image.setPixel(0, 0, qRgb(255, 254, 253));
    return image;
}

// Any ASSERT here ends only this helper, not the calling test, so the first bad byte stops the
// scan.
void ExpectHoldsPicture(const cDIBSection& dib, const QImage& image)
{
    ASSERT_EQ(dib.Width(), image.width());
    ASSERT_EQ(dib.Height(), image.height());
    ASSERT_NE(dib.DIBSectionBitsPtr(), nullptr);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Picture row y is memory row height - 1 - y.
            const std::int32_t r = image.height() - 1 - y;
            // Each pixel is three bytes in blue, green, red order, starting at byte 3 * x of its
            // memory row.
            ASSERT_EQ(ByteAt(dib, r, 3 * x), qBlue(p)) << x << "," << y;
            ASSERT_EQ(ByteAt(dib, r, 3 * x + 1), qGreen(p)) << x << "," << y;
            ASSERT_EQ(ByteAt(dib, r, 3 * x + 2), qRed(p)) << x << "," << y;
        }
}

TEST(CreateFromPicture, CopiesThePictureUprightFromAnImageOrAFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("picture.png"));
    // The file lives in the temporary folder, which QTemporaryDir removes when it goes out of
    // scope at the end of the test.
    ASSERT_TRUE(SixteenByEight().save(file));

    const LiveCounts before;
    const std::function<StdPicture()> sources[] = {
        [] { return StdPicture(platform::CreateBitmapFromImage(SixteenByEight())); },
        [&] { return StdPicture(platform::CreateBitmapFromFile(file.toStdString())); },
    };
    for (const auto& make : sources) {
        cDIBSection dib;
        ASSERT_TRUE(dib.Create(2, 2)); // an earlier bitmap, released by the import
        {
            // The picture is destroyed when this block closes, before the checks, so the object
            // must keep pixels that outlive the picture's bitmap.
            const StdPicture picture = make();
            ASSERT_NE(picture.Handle(), 0u);
            dib.CreateFromPicture(picture);
        }
        ExpectHoldsPicture(dib, SixteenByEight());
        // Picture row 0 of 8 is memory row 7, and byte 0 is its blue.
        EXPECT_EQ(ByteAt(dib, 7, 0), 253) << "top-left pixel at the top-left";
    }
    EXPECT_EQ(LiveCounts(), before);
}

TEST(CreateFromPicture, UnreadablePicturesLeaveTheObjectEmpty)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    // This bitmap stays selected into another DC while the cases run, which gives the "bitmap in
    // use" case.
    StdPicture selectedElsewhere = StdPicture(platform::CreateBitmapFromImage(image));
    const platform::HDC holder = platform::CreateCompatibleDC(0);
    const platform::HGDIOBJ holderDefault = platform::SelectObject(holder, selectedElsewhere.Handle());
    ASSERT_NE(holderDefault, 0u);
    // Counted after the holder DC and its bitmap exist, so only handles made inside the loop are
    // compared.
    const LiveCounts before;

    const StdPicture none;
    const StdPicture missingFile = StdPicture(platform::CreateBitmapFromFile("/nonexistent/folder/picture.png"));
    EXPECT_EQ(missingFile.Handle(), 0u);
    const struct {
        const char* name;
        const StdPicture& picture;
    } cases[] = {{"no handle", none}, {"file not found", missingFile}, {"bitmap in use", selectedElsewhere}};
    for (const auto& c : cases) {
        cDIBSection dib;
        // Each object holds a 3 x 3 bitmap first, so the checks show that a failed import also
        // drops what was there before.
        ASSERT_TRUE(dib.Create(3, 3));
        dib.CreateFromPicture(c.picture);
        EXPECT_EQ(dib.hdc(), 0u) << c.name;
        EXPECT_EQ(dib.hDib(), 0u) << c.name;
        EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr) << c.name;
    }
    EXPECT_EQ(LiveCounts(), before);

    // The DC's original object goes back in before DeleteDC, so the DC is deleted holding the
    // object it was made with.
    platform::SelectObject(holder, holderDefault);
    platform::DeleteDC(holder);
}

TEST(StdPicture, OwnsItsBitmapThroughMoves)
{
    const LiveCounts before;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        StdPicture first = StdPicture(platform::CreateBitmapFromImage(image));
        const platform::HBITMAP handle = first.Handle();
        StdPicture second = std::move(first);
        EXPECT_EQ(second.Handle(), handle);
        EXPECT_EQ(first.Handle(), 0u); // NOLINT(bugprone-use-after-move): moved-from state is defined
        // Move-assigning releases the bitmap `second` held, so only the new one adds to the count.
        second = StdPicture(platform::CreateBitmapFromImage(image)); // the old bitmap goes
        EXPECT_EQ(platform::LiveObjectCount(), before.objects + 1);
    }
    EXPECT_EQ(LiveCounts(), before);
    // A null QImage gives no bitmap, so the handle is 0.
    EXPECT_EQ(StdPicture(platform::CreateBitmapFromImage(QImage())).Handle(), 0u);
}

} // namespace
