// The main window's Pictures menu: PNG alone at first, the kinds ticked
// searched for, at least one kept, the choice kept between runs, and a
// picture's line in Properties and in its tooltip.

#include "CheckListBox.h"
#include "FirefoxCacheFixture.h"
#include "FirefoxHomeFixture.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "PngFixture.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using uitest::Child;

// The headers of a JPEG that say its size: SOI, a baseline frame of 7 x 5
// pixels in three components, a scan header, EOI. Enough to be found and
// described.
std::vector<unsigned char> JpegHeader()
{
    return {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x05, 0x00, 0x07, 0x03, 0x01, 0x22, 0x00,
            0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11,
            0x03, 0x11, 0x00, 0x3F, 0x00, 0x00, 0xFF, 0xD9};
}

class PicturesMenuTest : public uitest::FirefoxHomeFixture {
protected:
    void SetUp() override
    {
        FirefoxHomeFixture::SetUp();
        firefoxfixture::Entry png;
        png.key = firefoxfixture::Key("http://pics.test/logo.png");
        png.body = pngfixture::Encode({.width = 7, .height = 5, .seed = 3});
        png.responseHead = firefoxfixture::ResponseHead("image/png");
        png.lastFetched = 1797129507;
        firefoxfixture::Entry jpeg;
        jpeg.key = firefoxfixture::Key("http://pics.test/photo.jpeg");
        jpeg.body = JpegHeader();
        jpeg.responseHead = firefoxfixture::ResponseHead("image/jpeg");
        jpeg.lastFetched = 1797129000;
        ASSERT_TRUE(firefoxfixture::WriteCache(firefox, {png, jpeg}));
    }

    // The menu's items, "-" for a separator, "*" before each ticked one.
    static QStringList Items(const MainForm& form)
    {
        QStringList items;
        for (QAction* action : Child<QMenu>(form, "PicturesMenu").actions())
            items << (action->isSeparator() ? "-" : (action->isChecked() ? "*" : "") + action->text());
        return items;
    }

    static QStringList Listed(MainForm& form)
    {
        Child<QPushButton>(form, "SearchButton").click();
        QStringList names;
        auto& list = Child<CheckListBox>(form, "ImageList");
        for (int row = 0; row < list.count(); ++row)
            names << list.item(row)->text();
        return names;
    }
};

TEST_F(PicturesMenuTest, PngAloneAtFirstAndTheTickedKindsAreSearched)
{
    MainForm form;
    const QList<QAction*> bar = Child<QMenuBar>(form, "MenuBar").actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[1]->text(), "&Pictures");
    EXPECT_EQ(bar[2]->text(), "&View");
    EXPECT_EQ(Items(form), (QStringList{"*PNG", "JPEG", "GIF", "WebP", "AVIF", "SVG", "Icons and bitmaps", "-",
                                        "All kinds"}));
    EXPECT_EQ(Listed(form), (QStringList{"logo.png"}));

    Child<QAction>(form, "JpegKind").trigger();
    EXPECT_EQ(Listed(form), (QStringList{"logo.png", "photo.jpeg"}));
    Child<QAction>(form, "PngKind").trigger();
    EXPECT_EQ(Listed(form), (QStringList{"photo.jpeg"}));
}

TEST_F(PicturesMenuTest, OneKindStaysTickedAndAllKindsTicksEvery)
{
    MainForm form;
    Child<QAction>(form, "PngKind").trigger();
    EXPECT_EQ(Items(form).value(0), "*PNG");
    EXPECT_EQ(form.Pictures().Kinds(), DefaultPictureKinds);

    Child<QAction>(form, "AllKinds").trigger();
    EXPECT_EQ(form.Pictures().Kinds(), PictureKinds::All());
    EXPECT_EQ(Items(form), (QStringList{"*PNG", "*JPEG", "*GIF", "*WebP", "*AVIF", "*SVG", "*Icons and bitmaps", "-",
                                        "*All kinds"}));
    Child<QAction>(form, "IconKind").trigger();
    EXPECT_FALSE(form.Pictures().Kinds().Has(PictureKind::Ico));
    EXPECT_FALSE(form.Pictures().Kinds().Has(PictureKind::Bmp));
    EXPECT_EQ(Items(form).last(), "All kinds");
}

TEST_F(PicturesMenuTest, TheChoiceIsKeptBetweenRuns)
{
    {
        MainForm form;
        Child<QAction>(form, "GifKind").trigger();
        Child<QAction>(form, "SvgKind").trigger();
    }
    MainForm again;
    EXPECT_EQ(PictureKindsText(again.Pictures().Kinds()), "png,gif,svg");
    // A list written by hand, unquoted, reads as a list.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "glintrove", "glintrove")
        .setValue("Pictures/Kinds", QStringList{"jpeg", " gif"});
    MainForm edited;
    EXPECT_EQ(PictureKindsText(edited.Pictures().Kinds()), "jpeg,gif");
    // A setting nobody can read back gives PNG alone.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "glintrove", "glintrove").setValue("Pictures/Kinds", "tiff");
    MainForm damaged;
    EXPECT_EQ(damaged.Pictures().Kinds(), DefaultPictureKinds);
}

TEST_F(PicturesMenuTest, PropertiesAndTheTooltipSayWhatThePictureIs)
{
    MainForm form;
    Child<QAction>(form, "AllKinds").trigger();
    ASSERT_EQ(Listed(form), (QStringList{"logo.png", "photo.jpeg"}));
    auto& list = Child<CheckListBox>(form, "ImageList");

    list.setCurrentRow(1);
    Child<QPushButton>(form, "PropertiesButton").click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].prompt.ends_with("\rPicture: JPEG, 7 x 5 pixels\r")) << boxes.shown[0].prompt;

    // The tooltip gets the same line under the address once its picture has
    // been looked at, once however often it shows.
    const auto hover = [&list] {
        const QPoint at = list.visualItemRect(list.item(1)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
    };
    hover();
    ASSERT_TRUE(QTest::qWaitFor([&list] { return list.item(1)->toolTip().contains("Picture:"); }, 10000));
    hover();
    QTest::qWait(50);
    EXPECT_EQ(list.item(1)->toolTip().toStdString(), "http://pics.test/photo.jpeg\nimage/jpeg\nPicture: JPEG, 7 x 5 pixels");
    EXPECT_EQ(list.item(0)->toolTip().toStdString(), "http://pics.test/logo.png\nimage/png");
}

} // namespace
