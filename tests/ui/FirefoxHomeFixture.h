#pragma once
// A home folder of its own whose Firefox cache folder a test fills, no Wine
// prefix, the program's settings cleared and its message boxes recorded.

#include "MessageBox.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <string>

namespace uitest {

class FirefoxHomeFixture : public ::testing::Test {
protected:
    void SetUp() override { QSettings(QSettings::IniFormat, QSettings::UserScope, "glintrove", "glintrove").clear(); }

    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::TempDir home;
    testsupport::ScopedEnv homeSet{"HOME", home.Path()};
    testsupport::ScopedEnv noPrefix{"WINEPREFIX", home.Path() + "/no-prefix"};
    // Where the search finds the profile's cache (firefoxfixture::WriteCache writes it).
    std::string firefox = home.Path() + "/.cache/mozilla/firefox/x1y2z3.default/cache2";
};

} // namespace uitest
