#pragma once
// The main window over a Wine prefix whose registry names an empty cache
// folder, with the message boxes it shows recorded rather than shown.

#include "MainForm.h"
#include "MessageBox.h"
#include "UiTestSupport.h"
#include "WinePrefixFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace uitest {

class MainFormFixture : public ::testing::Test {
protected:
    CheckListBox& List() { return Child<CheckListBox>(form, "ImageList"); }

    platform::RecordingMessageBox boxes;
    platform::ScopedMessageBoxService installed{boxes};
    testsupport::WinePrefixFixture prefix;
    std::string ie5 = prefix.MakeCache("cache");  // its Content.IE5 folder
    MainForm form;
};

} // namespace uitest
