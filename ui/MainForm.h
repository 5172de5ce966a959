#pragma once
// The program's main window: the list of found images, the preview, the
// status line and the buttons that search, preview, show properties, export
// and show the About box.

#include "CheckListBox.h"
#include "FileList.h"
#include "FolderList.h"
#include "PreviewWidget.h"
#include "UrlCacheIndex.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <string>

struct ImageRecord;

class MainForm : public QWidget {
public:
    explicit MainForm(QWidget* parent = nullptr);

    // The status line after a search: "Done,12 images found!".
    static std::string DoneText(std::int16_t imageCount);
    // The four lines of the properties box, each ended by a lone CR, and a
    // fifth, "Address: ", when the cache index knows the file.
    static std::string PropertiesText(const ImageRecord& record, const UrlCacheEntry* origin = nullptr);
    // A list entry's tooltip: the address and the Content-Type, where known.
    static QString ToolTipText(const UrlCacheEntry* origin);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void SearchButton_Click();
    void PreviewButton_Click();
    void PropertiesButton_Click();
    void ImageList_Click();
    void SaveButton_Click();
    void AboutButton_Click();

    QPixmap background_;

    // The controls in the order the window creates them; later ones lie on top.
    QCheckBox AutomaticPreviewCheck{QStringLiteral("Automatic Preview"), this};
    QPushButton PreviewButton{QStringLiteral("&Preview"), this};
    QWidget File1Control{this};  // stands for the hidden file list File1
    QWidget Dir1Control{this};   // stands for the hidden folder list Dir1
    QPushButton SaveButton{QStringLiteral("S&ave selected"), this};
    QPushButton AboutButton{QStringLiteral("&About"), this};
    QPushButton PropertiesButton{QStringLiteral("&Properties"), this};
    PreviewWidget PreviewPicture{this};
    QPushButton SearchButton{QStringLiteral("&Search"), this};
    CheckListBox ImageList{this};
    QLabel StatusLabel{QStringLiteral("Press Search to find the Pictures and Emotion Icons..."), this};

    // The hidden lists with which the crawl walks the cache; they need no widget.
    platform::FolderList Dir1;
    platform::FileList File1{"*.bin"};
    // Where the listed files came from, read after each search.
    UrlCacheIndex cacheIndex_;
};
