// Without a clipboard service (the command-line tool runs this way, linking
// no Qt at all) there is no clipboard to open; nothing may crash.

#include "Clipboard.h"

#include <gtest/gtest.h>

TEST(ClipboardWithoutApplication, CannotBeOpened)
{
    EXPECT_FALSE(platform::OpenClipboard(0));
    EXPECT_FALSE(platform::EmptyClipboard());
    EXPECT_EQ(platform::SetClipboardData(platform::CF_BITMAP, 1), 0u);
    EXPECT_FALSE(platform::CloseClipboard());
}
