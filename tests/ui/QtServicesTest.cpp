// The Qt services the window program installs (tests/ui/main.cpp installs
// them as ui/main/main.cpp does): the pointer as Qt's override cursor, and
// DoEvents delivering Qt's pending events.

#include "EventPump.h"
#include "MousePointer.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

namespace {

TEST(QtServices, ThePointerIsAStateShownAsTheOverrideCursor)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    platform::SetMousePointer(platform::vbHourglass);
    platform::SetMousePointer(platform::vbHourglass); // a state: set twice, still one cursor
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    platform::SetMousePointer(platform::vbDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(platform::MousePointer(), platform::vbDefault);
}

TEST(QtServices, DoEventsDeliversWhatIsPending)
{
    bool delivered = false;
    QTimer::singleShot(0, [&] { delivered = true; });
    platform::DoEvents();
    EXPECT_TRUE(delivered);
}

} // namespace
