// The list's tooltip with its entry's picture: the text at once, the picture
// fitted in 160 x 160 when the background has made it, made once a search,
// and gone when the pointer leaves the entry.

#include "GalleryFixture.h"

#include "PictureToolTip.h"

#include <QHelpEvent>
#include <QMouseEvent>

namespace {

using uitest::Child;
using uitest::GalleryFixture;

class ToolTipPictureTest : public GalleryFixture {
protected:
    static void Hover(CheckListBox& list, int row)
    {
        const QPoint at = list.visualItemRect(list.item(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
    }
};

TEST_F(ToolTipPictureTest, ShowsTheTextAtOnceAndThePictureWhenMade)
{
    MainForm form;
    SearchAndWait(form);
    auto& list = List(form);
    const PictureToolTip& tip = form.PictureTip();
    const int banner = Row(list, "banner.png");
    ASSERT_GE(banner, 0);

    Hover(list, banner);
    // Nothing has been made yet: the address and the type show at once.
    ASSERT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.Position(), banner);
    EXPECT_EQ(tip.Text().text(), "http://pics.test/banner.png\nimage/png");
    EXPECT_TRUE(tip.Picture().isHidden());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip.Picture().isHidden(); }, 10000));
    EXPECT_EQ(tip.Picture().pixmap().size(), QSize(160, 80));
    EXPECT_EQ(tip.Text().text(), "http://pics.test/banner.png\nimage/png\nPicture: PNG, 200 x 100 pixels");
    EXPECT_EQ(list.item(banner)->toolTip(), tip.Text().text());

    // Out of the entry, the tip goes; back on it, picture and text show at
    // once, made once: the line is not added twice.
    QMouseEvent leave(QEvent::Leave, QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &leave);
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(tip.Position(), -1);
    Hover(list, banner);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_FALSE(tip.Picture().isHidden());
    EXPECT_EQ(tip.Text().text(), "http://pics.test/banner.png\nimage/png\nPicture: PNG, 200 x 100 pixels");
    EXPECT_EQ(form.Thumbnails().Queue().ThreadCount() <= std::max(1u, std::thread::hardware_concurrency()), true);
}

TEST_F(ToolTipPictureTest, ATinyPictureIsEnlargedTwiceAtMostAndADamagedOneSaysSo)
{
    MainForm form;
    SearchAndWait(form);
    auto& list = List(form);
    const PictureToolTip& tip = form.PictureTip();

    const int pixel = Row(list, "pixel.png");
    Hover(list, pixel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip.Picture().isHidden(); }, 10000));
    EXPECT_EQ(tip.Picture().pixmap().size(), QSize(2, 2));

    const int broken = Row(list, "broken.png");
    Hover(list, broken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.item(broken)->toolTip().contains("Picture:"); }, 10000));
    EXPECT_EQ(tip.Text().text(), "http://pics.test/broken.png\nimage/png\nPicture: PNG, its size cannot be read");
    EXPECT_TRUE(tip.Picture().isHidden());

    // A new search forgets the tip and its pictures.
    Child<QPushButton>(form, "SearchButton").click();
    EXPECT_FALSE(tip.isVisible());
    EXPECT_EQ(list.item(broken)->toolTip(), "http://pics.test/broken.png\nimage/png");
}

// A gallery opened after a hover says the picture's line once, as the tooltip does.
TEST_F(ToolTipPictureTest, TheGalleryOpenedAfterAHoverSaysThePicturesLineOnce)
{
    MainForm form;
    SearchAndWait(form);
    auto& list = List(form);
    const int banner = Row(list, "banner.png");
    Hover(list, banner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.item(banner)->toolTip().contains("Picture:"); }, 10000));

    const GalleryWindow& gallery = OpenGallery(form);
    EXPECT_EQ(gallery.Model().index(banner).data(Qt::ToolTipRole).toString(),
              "http://pics.test/banner.png\nimage/png\nPicture: PNG, 200 x 100 pixels");
}

} // namespace
