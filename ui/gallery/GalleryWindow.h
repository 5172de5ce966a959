#pragma once
// The gallery: the pictures the last search found, as a grid of thumbnails
// in 128 x 128 cells, each with its check box and the list's name. A window
// of its own beside the main window, not modal, remembered in size and
// place. Ticks are the list's own; a click makes the entry the list's
// current one; Enter or a double click opens the picture in the user's
// viewer. A bar above the grid chooses the order and a minimum size, and
// says how many are shown of how many found.

#include "GalleryCellDelegate.h"
#include "GalleryFilter.h"
#include "GalleryModel.h"
#include "PictureViewer.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QWidget>

#include <vector>

class CheckListBox;
class ThumbnailInbox;

class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    // list: the main window's image list, whose ticks the gallery shares.
    // thumbnails: where the thumbnails are made. viewer: how a picture is opened.
    GalleryWindow(CheckListBox& list, ThumbnailInbox& thumbnails, QWidget* parent = nullptr,
                  PictureViewer::Opener viewer = {});
    ~GalleryWindow() override;

    // Shows the entries of a new search (position i the list's entry i).
    void Follow(std::vector<GalleryEntry> entries);

    // "12 shown of 500 found".
    static QString CountText(int shown, int found);

    // The settings' group, for tests.
    static constexpr const char* SettingsGroup = "Gallery";

    const GalleryModel& Model() const { return model_; }
    const GalleryFilter& Filter() const { return filter_; }
    QListView& View() { return view_; }

signals:
    // The user clicked the entry at position (or moved to it with the keys).
    void EntryChosen(int position);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RequestAll();
    void PreferVisible();
    void UpdateCount();
    void OpenCurrent();
    // Keeps the order and the minimum size, and with geometry the size and place.
    void Remember(bool geometry = false) const;

    CheckListBox& list_;
    ThumbnailInbox& thumbnails_;
    PictureViewer viewer_;
    GalleryModel model_;
    GalleryFilter filter_;
    GalleryCellDelegate delegate_;

    QWidget bar_{this};
    QLabel orderLabel_{QStringLiteral("&Order:"), &bar_};
    QComboBox orderBox_{&bar_};
    QLabel sizeLabel_{QStringLiteral("&Minimum size:"), &bar_};
    QComboBox sizeBox_{&bar_};
    QLabel countLabel_{&bar_};
    QListView view_{this};
    // Gathers the scrolls and resizes of a moment into one look at what is on the screen.
    QTimer preferTimer_;
};
