#pragma once
// The one message-box service. Everything that tells the user something goes
// through MsgBox(); the window program installs a Qt dialog, the command-line
// tool a console writer, and tests a recorder, so no test ever blocks on a box.

#include <string>
#include <vector>

namespace platform {

// Styles of the original toolkit's MsgBox.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbCritical = 16,
    vbExclamation = 48,
    vbInformation = 64,
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Modal: returns when the user has dismissed the box. The title is never
    // empty here; MsgBox() has already put the program's title in its place.
    virtual void Show(const std::string& prompt, int style, const std::string& title) = 0;
};

// Shows a box through the installed service (the console one when none is
// installed). An empty title shows the program's product name.
void MsgBox(const std::string& prompt, int style = vbOKOnly, const std::string& title = {});

// The prompt with each line end (a CR alone, CR LF or LF) as one LF: the
// original broke lines at a lone CR, which neither Qt nor a terminal does.
std::string WithLineFeeds(const std::string& prompt);

// Installs a service for the lifetime of this object and puts the previous
// one back afterwards.
class ScopedMessageBoxService {
public:
    explicit ScopedMessageBoxService(MessageBoxService& service);
    ~ScopedMessageBoxService();
    ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
    ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

private:
    MessageBoxService* previous_;
};

// Writes "<title>: <prompt>" to standard error; a lone CR ends a line.
class ConsoleMessageBox final : public MessageBoxService {
public:
    void Show(const std::string& prompt, int style, const std::string& title) override;
};

// Records every box instead of showing it.
class RecordingMessageBox final : public MessageBoxService {
public:
    struct Entry {
        std::string prompt;
        int style;
        std::string title;
        bool operator==(const Entry&) const = default;
    };
    void Show(const std::string& prompt, int style, const std::string& title) override;
    std::vector<Entry> shown;
    // Counts the boxes with this title (e.g. "Error").
    int CountTitled(const std::string& title) const;
};

} // namespace platform
