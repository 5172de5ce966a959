// Without a QGuiApplication there is no clipboard to open (the command-line
// tool runs this way); nothing may crash.

#include "Clipboard.h"

#include <gtest/gtest.h>

TEST(ClipboardWithoutApplication, CannotBeOpened)
{
    EXPECT_FALSE(platform::OpenClipboard(0));
    EXPECT_FALSE(platform::EmptyClipboard());
    EXPECT_EQ(platform::SetClipboardData(platform::CF_BITMAP, 1), 0u);
    EXPECT_FALSE(platform::CloseClipboard());
}
