// The clipboard needs a QGuiApplication and the Qt clipboard service;
// everything runs on the offscreen platform unless the caller picked another.
#include "QtServices.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    platform::QtServices services;
    return RUN_ALL_TESTS();
}
