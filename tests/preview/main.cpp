#include <QCoreApplication>

#include <gtest/gtest.h>

// The preview needs no window system: a core application is enough for
// Qt's image reader and the picture box.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
