// The window tests drive real widgets, headless unless a display is asked
// for, with the window program's Qt services installed.
#include "QtServices.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Also when the tests are listed at build time, outside ctest's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::QtServices services;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
