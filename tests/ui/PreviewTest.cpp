// The preview (on demand and automatic) and the properties box.

#include "MainForm.h"

#include "MAinModule.h"
#include "MainFormFixture.h"
#include "PngFixture.h"
#include "UrlCacheIndexFixture.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using uitest::Child;

const platform::RecordingMessageBox::Entry previewError{"There is error loading the Preview file", 16, "Error"};

class PreviewTest : public uitest::MainFormFixture {
protected:
    void SetUp() override
    {
        // Listed in this order: big.bin, junk.bin, wide.bin.
        prefix.MakeFolder("cache/Content.IE5/A");
        ASSERT_TRUE(pngfixture::Write(ie5 + "/A/big.bin", {.width = 400, .height = 300}));
        prefix.MakeFile("cache/Content.IE5/A/junk.bin", "this is no picture");
        ASSERT_TRUE(pngfixture::Write(ie5 + "/A/wide.bin", {.width = 30, .height = 5, .colorType = 6}));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        Child<QPushButton>(form, "SearchButton").click();
        ASSERT_EQ(List().count(), 3);
    }

    QSize Preview() { return Child<PreviewWidget>(form, "PreviewPicture").size(); }
    void SetAutomatic(bool on)
    {
        Child<QCheckBox>(form, "AutomaticPreviewCheck").setChecked(on);
    }
};

TEST_F(PreviewTest, ClickInTheListPreviewsOnlyWhileAutomaticPreviewIsTicked)
{
    uitest::ClickEntry(List(), 0);
    EXPECT_EQ(List().ListIndex(), 0);
    EXPECT_EQ(Preview(), QSize(96, 96));
    EXPECT_TRUE(boxes.shown.empty());

    SetAutomatic(true);
    uitest::ClickEntry(List(), 0);
    // The box takes the picture's size, beyond the window's own.
    EXPECT_EQ(Preview(), QSize(400, 300));

    // No PNG data: the error comes on every click, and the old picture stays.
    uitest::ClickEntry(List(), 1);
    uitest::ClickEntry(List(), 1);
    EXPECT_EQ(boxes.shown, (std::vector{previewError, previewError}));
    EXPECT_EQ(Preview(), QSize(400, 300));

    // A click on an entry's check box is a click on the entry too.
    uitest::ClickCheckBoxOf(List(), 2);
    EXPECT_TRUE(List().Selected(2));
    EXPECT_EQ(Preview(), QSize(30, 5));

    // Moving with the keyboard previews the entry reached.
    QTest::keyClick(&List(), Qt::Key_Up);
    EXPECT_EQ(List().ListIndex(), 1);
    EXPECT_EQ(boxes.shown.size(), 3u);

    SetAutomatic(false);
    uitest::ClickEntry(List(), 0);
    EXPECT_EQ(Preview(), QSize(30, 5));
    EXPECT_EQ(boxes.shown.size(), 3u);
}

// A picture larger than the window shows around the controls and never
// covers one: each still takes the mouse where it sits.
TEST_F(PreviewTest, ALargePreviewLeavesEveryControlAboveIt)
{
    List().setCurrentRow(0);
    Child<QPushButton>(form, "PreviewButton").click();
    ASSERT_EQ(Preview(), QSize(400, 300));
    const auto& client = Child<QWidget>(form, "ClientArea");
    for (const char* name : {"AutomaticPreviewCheck", "PreviewButton", "SaveButton", "AboutButton", "PropertiesButton",
                             "SearchButton", "ImageList", "StatusLabel"}) {
        const QWidget& control = Child<QWidget>(form, name);
        const QWidget* hit = client.childAt(control.geometry().center());
        EXPECT_TRUE(hit == &control || control.isAncestorOf(hit))
            << name << " lies under " << (hit ? hit->objectName().toStdString() : "nothing");
    }
    EXPECT_TRUE(Child<QWidget>(form, "PreviewPicture").isVisible());

    // A click through the window, as a mouse user makes it, reaches the check box.
    auto& check = Child<QCheckBox>(form, "AutomaticPreviewCheck");
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, check.mapTo(&form, check.rect().center()));
    EXPECT_TRUE(check.isChecked());
}

TEST_F(PreviewTest, PreviewButtonShowsTheCurrentEntryOrReportsTheFailure)
{
    List().setCurrentRow(2);
    Child<QPushButton>(form, "PreviewButton").click();
    EXPECT_EQ(Preview(), QSize(30, 5));
    const QImage shown = Child<PreviewWidget>(form, "PreviewPicture").Shown();
    std::uint8_t r, g, b;
    pngfixture::Rgb8({.width = 30, .height = 5, .colorType = 6}, 7, 3, r, g, b);
    EXPECT_EQ(shown.pixelColor(7, 3), QColor(r, g, b));

    List().setCurrentRow(1);
    Child<QPushButton>(form, "PreviewButton").click();
    EXPECT_EQ(boxes.shown, std::vector{previewError});
    EXPECT_EQ(Preview(), QSize(30, 5));
}

TEST_F(PreviewTest, WithoutACurrentEntryTheButtonsDoNothing)
{
    ASSERT_EQ(List().ListIndex(), -1);
    SetAutomatic(true);
    Child<QPushButton>(form, "PreviewButton").click();
    Child<QPushButton>(form, "PropertiesButton").click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Preview(), QSize(96, 96));
}

TEST_F(PreviewTest, PropertiesShowTheRecordsStringsWithCarriageReturns)
{
    List().setCurrentRow(1);
    Child<QPushButton>(form, "PropertiesButton").click();

    const std::string folder = ie5 + "/A";
    const std::string expected = "Properties of junk.bin\rPath: " + folder + "\rFilename: junk.bin\r" +
                                 "Full Path and Filename: " + folder + "/junk.bin\r";
    // A "*.bin" file that holds no picture still says so, as a PNG.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (platform::RecordingMessageBox::Entry{
                                  expected + "Picture: PNG, its size cannot be read\r", 64, "Information"}));
    EXPECT_EQ(MainForm::PropertiesText(MAinModule::ImageRecords[2]), expected);
}

// With a cache index, properties and tooltips say where a file came from;
// files the index does not know keep the four lines exactly.
TEST_F(PreviewTest, TheCacheIndexAddsTheAddressWhereItKnowsTheFile)
{
    // Wine's folders have eight-character names; A's files are unknown.
    prefix.MakeFile("cache/Content.IE5/ZZZZZZZZ/big.bin", "z");
    prefix.MakeFile("cache/Content.IE5/ZZZZZZZZ/wide.bin", "z");
    urlcachefixture::Index index;
    index.folders = {"ZZZZZZZZ"};
    urlcachefixture::Entry big;
    big.address = "http://example.test/pics/big.png";
    big.fileName = "big.bin";
    big.headers = urlcachefixture::ResponseHeaders("image/png");
    urlcachefixture::Entry wide;
    wide.address = "http://example.test/wide";
    wide.fileName = "wide.bin";
    index.entries = {big, wide};
    ASSERT_TRUE(urlcachefixture::WriteFile(ie5 + "/index.dat", urlcachefixture::Build(index)));
    Child<QPushButton>(form, "SearchButton").click();

    ASSERT_EQ(List().count(), 5);
    EXPECT_EQ(List().item(0)->toolTip(), "");
    EXPECT_EQ(List().item(3)->toolTip(), "http://example.test/pics/big.png\nimage/png");
    EXPECT_EQ(List().item(4)->toolTip(), "http://example.test/wide");

    const std::string folder = ie5 + "/ZZZZZZZZ";
    for (int row : {3, 0}) {
        List().setCurrentRow(row);
        Child<QPushButton>(form, "PropertiesButton").click();
    }
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].prompt, "Properties of big.bin\rPath: " + folder + "\rFilename: big.bin\r" +
                                         "Full Path and Filename: " + folder +
                                         "/big.bin\rAddress: http://example.test/pics/big.png\r"
                                         "Picture: PNG, its size cannot be read\r");
    EXPECT_EQ(boxes.shown[1].prompt, "Properties of big.bin\rPath: " + ie5 + "/A\rFilename: big.bin\r" +
                                         "Full Path and Filename: " + ie5 + "/A/big.bin\rPicture: PNG, 400 x 300 pixels\r");
}

} // namespace
