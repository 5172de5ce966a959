#pragma once
// The program's main window: the list of found images, the preview, the
// status line and the buttons that search, preview, show properties, export
// and show the About box.

#include "BackgroundArea.h"
#include "CacheMenu.h"
#include "CheckListBox.h"
#include "FileList.h"
#include "FolderList.h"
#include "GalleryWindow.h"
#include "PictureToolTip.h"
#include "PicturesMenu.h"
#include "PreviewWidget.h"
#include "ThumbnailCache.h"
#include "ThumbnailInbox.h"
#include "UrlCacheIndex.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImageRecord;

class MainForm : public QWidget {
public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    // The status line after a search: "Done,12 images found!".
    static std::string DoneText(std::int16_t imageCount);
    // The four lines of the properties box, each ended by a lone CR, and a
    // fifth, "Address: ", when the cache index knows the file. The first line
    // names the entry as the list does. An entry of a browser's cache adds its
    // address, its Content-Type and when it was last used. The picture's line
    // (RecordPictureLine), when given, comes last.
    static std::string PropertiesText(const ImageRecord& record, const UrlCacheEntry* origin = nullptr,
                                      const std::string& pictureLine = {});
    // A list entry's tooltip: the address and the Content-Type, where known.
    static QString ToolTipText(const UrlCacheEntry* origin);
    static QString ToolTipText(const ImageRecord& record);
    // What the list shows for a record: a Wine cache's file name; for a
    // browser's entry a name made from its address.
    static QString ListText(const ImageRecord& record);

    // The cache that Search reads, and the kinds of picture it looks for.
    CacheMenu& Caches() { return CacheMenu_; }
    PicturesMenu& Pictures() { return PicturesMenu_; }

    // The gallery (View, Gallery): made the first time it is asked for.
    GalleryWindow& Gallery();
    // Where the thumbnails of the tooltip and the gallery are made: started
    // the first time one is needed.
    ThumbnailInbox& Thumbnails();
    // The list's tooltip, with its entry's picture.
    const PictureToolTip& PictureTip() const { return pictureTip_; }
    // The side of the square the tooltip's picture is fitted into.
    static constexpr std::int32_t ToolTipPictureSide = 160;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A list entry's tooltip shows its picture, and its picture's line, when made.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The first time, says that a remembered cache cannot be found now.
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void SearchButton_Click();
    void PreviewButton_Click();
    void PropertiesButton_Click();
    void ImageList_Click();
    void SaveButton_Click();
    void AboutButton_Click();
    void GalleryAction_Triggered();

    // The records the last search found, position i slot i + 1.
    static std::vector<ImageRecord> FoundRecords();
    std::vector<GalleryEntry> GalleryEntries() const;
    // What a record's list entry says when the search lists it.
    QString EntryToolTip(const ImageRecord& record) const;
    // What the list entry at position says now (with its picture's line once made).
    QString ListToolTip(int position) const;
    void ShowToolTip(int position, const QPoint& globalPos);
    void Thumbnail_Arrived(int position, std::int32_t box, const ThumbnailOutcome& outcome);

    // The menu bar on top; below it the client area, which has the size and
    // the background the window had without a menu, and holds the controls.
    QMenuBar MenuBar{this};
    CacheMenu CacheMenu_{this};
    PicturesMenu PicturesMenu_{this};
    QMenu ViewMenu_{QStringLiteral("&View"), this};
    BackgroundArea Client{QStringLiteral(":/images/MainForm.jpg"), this};

    // The controls in the order the window creates them; later ones lie on
    // top, and all of them above the picture box.
    QCheckBox AutomaticPreviewCheck{QStringLiteral("Automatic Preview"), &Client};
    QPushButton PreviewButton{QStringLiteral("&Preview"), &Client};
    QWidget File1Control{&Client};  // stands for the hidden file list File1
    QWidget Dir1Control{&Client};   // stands for the hidden folder list Dir1
    QPushButton SaveButton{QStringLiteral("S&ave selected"), &Client};
    QPushButton AboutButton{QStringLiteral("&About"), &Client};
    QPushButton PropertiesButton{QStringLiteral("&Properties"), &Client};
    PreviewWidget PreviewPicture{&Client};
    QPushButton SearchButton{QStringLiteral("&Search"), &Client};
    CheckListBox ImageList{&Client};
    QLabel StatusLabel{QStringLiteral("Press Search to find the Pictures and Emotion Icons..."), &Client};

    // The hidden lists with which the crawl walks the cache; they need no widget.
    platform::FolderList Dir1;
    platform::FileList File1{"*.bin"};
    // Where the listed files came from, read after each search.
    UrlCacheIndex cacheIndex_;
    // The list positions whose tooltip has its picture's line, since the search.
    std::vector<bool> pictureLineShown_;
    bool missingTold_ = false;
    PictureToolTip pictureTip_{this};
    // The tooltip's pictures of this search.
    ThumbnailCache tipPictures_;
    std::unique_ptr<ThumbnailInbox> thumbnails_;
    std::unique_ptr<GalleryWindow> gallery_;
};
