// cDIBSection::CopyToClipboard: the message for the DIB format (the default),
// the bitmap on the clipboard, and the ways it declines; the clipboard keeps
// what it had whenever nothing was copied, and every handle made is released.

#include "Clipboard.h"
#include "DibFixture.h"
#include "MessageBox.h"
#include "cDIBSection.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace {

const char* const DibMessage = "I don't know how to put a DIB on the clipboard! Copy as bitmap instead!!!";

class CopyToClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        ASSERT_TRUE(dib_.Create(3, 2));
        // Memory row 0 is the picture's bottom row.
        const std::uint8_t bottom[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
        const std::uint8_t top[] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        std::copy(std::begin(bottom), std::end(bottom), &ByteAt(dib_, 0, 0));
        std::copy(std::begin(top), std::end(top), &ByteAt(dib_, 1, 0));
        before_ = LiveCounts();
    }
    void ExpectClipboardKept()
    {
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
    }

    platform::RecordingMessageBox recorder_;
    platform::ScopedMessageBoxService service_{recorder_};
    cDIBSection dib_;
    LiveCounts before_;
};

TEST_F(CopyToClipboard, AsDibByDefaultExplainsAndCopiesNothing)
{
    EXPECT_FALSE(dib_.CopyToClipboard());
    EXPECT_FALSE(dib_.CopyToClipboard(true));
    const platform::RecordingMessageBox::Entry expected{DibMessage, platform::vbOKOnly, "Glintrove"};
    EXPECT_EQ(recorder_.shown, std::vector<platform::RecordingMessageBox::Entry>(2, expected));
    ExpectClipboardKept();
    EXPECT_EQ(LiveCounts(), before_);
}

TEST_F(CopyToClipboard, AsBitmapPutsTheSamePictureThere)
{
    EXPECT_TRUE(dib_.CopyToClipboard(false));
    const QImage image = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(image.pixel(2, 0), qRgb(90, 80, 70));
    EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_TRUE(recorder_.shown.empty());
    EXPECT_EQ(LiveCounts(), before_) << "the clipboard owns the bitmap, and the DCs are gone";
    EXPECT_NE(dib_.hdc(), 0u) << "the object itself is untouched";
}

TEST_F(CopyToClipboard, DeclinesQuietlyWithoutABitmapOrAnOpenableClipboard)
{
    // The clipboard is busy: the bitmap made for it must not be left behind.
    ASSERT_TRUE(platform::OpenClipboard(0));
    EXPECT_FALSE(dib_.CopyToClipboard(false));
    EXPECT_TRUE(platform::CloseClipboard());
    EXPECT_EQ(LiveCounts(), before_);

    // Never created: no bitmap of 0 x 0 can be made.
    cDIBSection fresh;
    EXPECT_FALSE(fresh.CopyToClipboard(false));
    // Cleared: it still reports 3 x 2, but there is nothing to copy.
    dib_.ClearUp();
    const LiveCounts cleared;
    EXPECT_FALSE(dib_.CopyToClipboard(false));
    EXPECT_EQ(LiveCounts(), cleared);

    EXPECT_TRUE(recorder_.shown.empty());
    ExpectClipboardKept();
}

} // namespace
