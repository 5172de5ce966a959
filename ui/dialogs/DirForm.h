#pragma once
// The modal folder chooser that the main window's "Save selected" opens. Its
// OK button copies the ticked entries into the folder shown as current. The
// Cache menu's "Other cache folder..." opens it too, to choose a cache.

#include "FolderListBox.h"

#include <QComboBox>
#include <QDialog>
#include <QPixmap>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

class DirForm : public QDialog {
public:
    // tickedEntries gives the check marks of the main window's list when OK
    // is pressed.
    DirForm(QWidget* owner, std::function<std::vector<bool>()> tickedEntries);

    // A chooser whose OK closes it and hands the folder shown as current to chosen.
    struct ChooseFolder {
        std::function<void(const std::string& folder)> chosen;
    };
    DirForm(QWidget* owner, ChooseFolder choose);

    // At most this many failed entries are named in the error box; a window
    // cannot show hundreds of lines.
    static constexpr std::size_t MaxNamedFailures = 20;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DriveList_Change();
    void OkButton_Click();
    void CancelButton_Click();

    std::function<std::vector<bool>()> tickedEntries_;         // exporting
    std::function<void(const std::string& folder)> chosen_;  // choosing a folder
    QPixmap background_;
    int shownDrive_ = 0;  // the drive list entry that matches the folder list

    QComboBox DriveList{this};
    FolderListBox DirList{this};
    QPushButton OkButton{QStringLiteral("OK"), this};
    QPushButton CancelButton{QStringLiteral("Cancel"), this};
};
