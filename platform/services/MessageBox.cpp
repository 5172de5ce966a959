/*
 * Sends every MsgBox to the installed service, the console writer unless a scoped installer has
 * swapped the pointer, which it restores on destruction.
 */
#include "MessageBox.h"

#include "VersionInfo.h"

#include <algorithm>
#include <cstdio>

namespace platform {
namespace {
ConsoleMessageBox consoleBox;
MessageBoxService* current = &consoleBox;
} // namespace

void MsgBox(const std::string& prompt, int style, const std::string& title)
{
    // The empty title is replaced here, so no service ever receives one.
    current->Show(prompt, style, title.empty() ? ProductName() : title);
}

ScopedMessageBoxService::ScopedMessageBoxService(MessageBoxService& service)
    : previous_(current)
{
    current = &service;
}

ScopedMessageBoxService::~ScopedMessageBoxService() { current = previous_; }

std::string WithLineFeeds(const std::string& prompt)
{
    std::string text;
    text.reserve(prompt.size());
    // A CR followed by LF consumes both, so "a\r\nb\rc" becomes "a\nb\nc"; a lone LF is copied as
    // it is.
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        if (prompt[i] == '\r') {
            text += '\n';
            if (i + 1 < prompt.size() && prompt[i + 1] == '\n')
                ++i;
        } else {
            text += prompt[i];
        }
    }
    return text;
}

void ConsoleMessageBox::Show(const std::string& prompt, int, const std::string& title)
{
    std::string text = title + ": " + WithLineFeeds(prompt);
    // The text is never empty, since it holds at least ": ", so back() is valid; the final LF is
    // added only when missing.
    if (text.back() != '\n')
        text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void RecordingMessageBox::Show(const std::string& prompt, int style, const std::string& title)
{
    shown.push_back({prompt, style, title});
}

// Titles are compared exactly, case included.
int RecordingMessageBox::CountTitled(const std::string& title) const
{
    return static_cast<int>(std::count_if(shown.begin(), shown.end(),
                                          [&](const Entry& e) { return e.title == title; }));
}

} // namespace platform
