#pragma once
// The search of the Search button as the command-line tool runs it, and the
// bookkeeping that turns the message boxes it showed into an exit status.

#include "MAinModule.h"
#include "MessageBox.h"

#include <cstdint>
#include <map>
#include <string>

namespace platform {
class FolderList;
class FileList;
} // namespace platform

namespace cli {

// Forwards every box to another service (the console) and counts the boxes
// by title, so that a command can tell whether an "Error" box was shown.
class CountingMessageBox final : public platform::MessageBoxService {
public:
    explicit CountingMessageBox(platform::MessageBoxService& forwardTo) : forwardTo_(forwardTo) {}
    void Show(const std::string& prompt, int style, const std::string& title) override;
    int Count(const std::string& title) const;
    bool ErrorShown() const { return Count("Error") > 0; }

private:
    platform::MessageBoxService& forwardTo_;
    std::map<std::string, int> byTitle_;
};

// Gives File1 the pattern "*.bin" and runs the crawl, which fills
// MAinModule's table; returns MAinModule::ImageCount.
std::int16_t RunSearch(platform::FolderList& Dir1, platform::FileList& File1,
                       MAinModule::SearchMode mode = MAinModule::SearchMode::Automatic);

// 0 when no "Error" box was shown through boxes, 1 when one was.
int ExitStatus(const CountingMessageBox& boxes);

} // namespace cli
