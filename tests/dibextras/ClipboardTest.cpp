// The platform clipboard over Qt's: the open/close discipline, and the bitmap
// format handing its pixels to Qt and its handle to the clipboard.

#include "Clipboard.h"
#include "DrawingSurface.h"
#include "QtPictures.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace {

// Red top-left and blue bottom-right on black, so a flip or transposition would not compare equal.
QImage SmallPicture()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(2, 1, qRgb(0, 0, 255));
    return image;
}

class ClipboardGuard : public ::testing::Test {
protected:
    // Closing in TearDown means a test that stops on a failed ASSERT does not leave the clipboard
    // open for the next one. Closing when it is not open just returns false.
    void TearDown() override { platform::CloseClipboard(); }
};

TEST_F(ClipboardGuard, OpensOnceAndEveryCallNeedsItOpen)
{
    // While the clipboard is closed, both Empty and Close fail.
    EXPECT_FALSE(platform::EmptyClipboard());
    EXPECT_FALSE(platform::CloseClipboard());
    ASSERT_TRUE(platform::OpenClipboard(0));
    // A second open fails while it is already open. After a close it can be opened again.
    EXPECT_FALSE(platform::OpenClipboard(0));
    EXPECT_TRUE(platform::EmptyClipboard());
    EXPECT_TRUE(platform::CloseClipboard());
    EXPECT_TRUE(platform::OpenClipboard(0));
    EXPECT_TRUE(platform::CloseClipboard());

    const int objects = platform::LiveObjectCount();
    const platform::HBITMAP bitmap = platform::CreateBitmapFromImage(SmallPicture());
    ASSERT_NE(bitmap, 0u);
    // SetClipboardData fails while the clipboard is closed. The bitmap then still counts as live
    // and the caller must delete it.
    EXPECT_EQ(platform::SetClipboardData(platform::CF_BITMAP, bitmap), 0u);
    EXPECT_EQ(platform::LiveObjectCount(), objects + 1) << "a refused bitmap stays with the caller";
    EXPECT_TRUE(platform::DeleteObject(bitmap));
}

TEST_F(ClipboardGuard, BitmapFormatTakesThePixelsAndTheHandle)
{
    // Putting text there first means the image read back at the end can only come from this test's
    // bitmap.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const int objects = platform::LiveObjectCount();
    const platform::HBITMAP bitmap = platform::CreateBitmapFromImage(SmallPicture());
    ASSERT_NE(bitmap, 0u);
    ASSERT_TRUE(platform::OpenClipboard(0));
    ASSERT_TRUE(platform::EmptyClipboard());
    EXPECT_EQ(platform::SetClipboardData(platform::CF_BITMAP, bitmap), bitmap);
    EXPECT_TRUE(platform::CloseClipboard());
    // After a successful set and close, the bitmap no longer counts as live, so the caller must
    // not delete it.
    EXPECT_EQ(platform::LiveObjectCount(), objects) << "the clipboard owns and released the bitmap";
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), SmallPicture());
}

TEST_F(ClipboardGuard, RefusesOtherFormatsBadHandlesAndSelectedBitmaps)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    const int objects = platform::LiveObjectCount();
    const platform::HBITMAP bitmap = platform::CreateBitmapFromImage(SmallPicture());
    const platform::HDC dc = platform::CreateCompatibleDC(0);
    ASSERT_NE(bitmap, 0u);
    ASSERT_NE(dc, 0u);
    ASSERT_TRUE(platform::OpenClipboard(0));
    // Format 1 is refused because only CF_BITMAP is taken.
    EXPECT_EQ(platform::SetClipboardData(1 /* text */, bitmap), 0u);
    EXPECT_EQ(platform::SetClipboardData(platform::CF_BITMAP, 0), 0u);
    // A handle value with no bitmap behind it is refused as well.
    EXPECT_EQ(platform::SetClipboardData(platform::CF_BITMAP, 0x7fffffffu), 0u);
    const platform::HGDIOBJ old = platform::SelectObject(dc, bitmap);
    ASSERT_NE(old, 0u);
    // A bitmap still selected into a DC is refused.
    EXPECT_EQ(platform::SetClipboardData(platform::CF_BITMAP, bitmap), 0u);
    EXPECT_TRUE(platform::CloseClipboard());
    // The text placed before is still there, so none of the refused calls wrote to Qt's clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    // The bitmap is selected back out of the DC before it is deleted, and the live count returns
    // to where it started.
    platform::SelectObject(dc, old);
    EXPECT_TRUE(platform::DeleteObject(bitmap));
    EXPECT_TRUE(platform::DeleteDC(dc));
    EXPECT_EQ(platform::LiveObjectCount(), objects);
}

} // namespace
