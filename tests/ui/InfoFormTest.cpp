// The About box.

#include "InfoForm.h"

#include "MainForm.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using uitest::Child;

// The text both tests expect: nine lines, each closed by a carriage return alone, with no newline
// anywhere.
const std::string expectedText =
    "Glintrove 0.2\r"
    "Created by Orlenwick\r"
    "\r"
    "This program uses libpng for viewing PNG files.\r"
    "And VbPng by Tamsford to control it.\r"
    "You can download that at:\r"
    "https://github.com/glintrove/glintrove\r"
    "and the LibPNG Libary at:\r"
    "http://www.libpng.org/pub/png/libpng.html\r";

TEST(InfoForm, TextHasNineLinesEndedByCarriageReturnsOnly)
{
    // BuildInfoText is called without any form, so the text can be checked without a window.
    const std::string text = InfoForm::BuildInfoText();
    EXPECT_EQ(text, expectedText);
    // Nine carriage returns and no newline means the lines are neither doubled nor separated some
    // other way.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 9);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(InfoForm, AboutOpensTheBoxAfreshAndEnterOrEscCloseIt)
{
    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed(boxes);
    MainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The box is opened twice, closed once with Esc and once with Enter, so the second pass also
    // sees whether opening again changes the text.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Esc" : "Enter");
        bool seen = false;
        // The callback is registered before the click and seen is checked after it, so these
        // checks run while the box is open during the click.
        uitest::OnNextModal([&](QDialog& dialog) {
            seen = true;
            EXPECT_EQ(dialog.windowTitle(), "About");
            EXPECT_EQ(dialog.size(), QSize(305, 180));
            EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Tool));
            const auto& info = dynamic_cast<InfoForm&>(dialog);
            EXPECT_EQ(info.InfoText(), expectedText);  // built again, not appended to
            auto& label = Child<QLabel>(dialog, "InfoLabel");
            EXPECT_EQ(label.property("Caption").toString().toStdString(), expectedText);
            EXPECT_EQ(label.text().count('\n'), 8);  // nine lines on screen
            EXPECT_EQ(label.geometry(), QRect(56, 24, 225, 121));
            EXPECT_EQ(Child<QLabel>(dialog, "LogoImage").geometry(), QRect(16, 24, 32, 32));
            auto& ok = Child<QPushButton>(dialog, "OkButton");
            EXPECT_EQ(ok.geometry(), QRect(224, 144, 65, 25));
            // Either key, sent to the focused OK button, must close the box before the callback
            // returns.
            ok.setFocus();
            QTest::keyClick(&ok, key);
            EXPECT_FALSE(dialog.isVisible());
        });
        Child<QPushButton>(form, "AboutButton").click();
        EXPECT_TRUE(seen);
    }
    // Neither pass goes through the message box service.
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
