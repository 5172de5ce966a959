// The window tests drive real widgets, headless unless a display is asked
// for, with the window program's Qt services installed.
#include "QtServices.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts without a remembered cache, also when one binary runs them all.
class FreshSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "glintrove", "glintrove").clear();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Also when the tests are listed at build time, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings and caches stay out of the tests, and theirs
    // out of the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path() + "/.config");
    QApplication app(argc, argv);
    platform::QtServices services;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);  // gtest owns its listeners
    return RUN_ALL_TESTS();
}
