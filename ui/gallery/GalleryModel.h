#pragma once
// What the gallery shows: one row for each entry of the image list, in the
// list's order, with its name, its thumbnail as it comes, and its check box.
// The tick is the list's own: the model reads and writes the list's entry,
// and passes the list's changes on, so that there is one state, never two.

#include "PictureFacts.h"
#include "PictureKind.h"
#include "Thumbnail.h"

#include <QAbstractListModel>
#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

class CheckListBox;

// An entry of the list as the gallery knows it.
struct GalleryEntry {
    QString name;                   // as the list shows it
    QString toolTip;                // the list entry's tooltip (address, type)
    PictureKind kind = PictureKind::Png;  // as the search found it
    std::int64_t newestMicros = 0;  // when last used or written; 0 when unknown
};

class GalleryModel : public QAbstractListModel {
public:
    enum Role {
        StateRole = Qt::UserRole + 1,  // CellState
        KindNameRole,                  // "JPEG"
        KindRole,                      // int(PictureKind)
        WidthRole,                     // the picture's own size; 0 while unknown
        HeightRole,
        NewestRole,                    // qint64 microseconds
        PositionRole,                  // the list position
    };
    enum class CellState { Waiting, Made, Failed };

    explicit GalleryModel(CheckListBox& list, QObject* parent = nullptr);

    // A new search's entries, position i the list's entry i.
    void Reset(std::vector<GalleryEntry> entries);
    // What the background made of position's picture.
    void SetOutcome(int position, const ThumbnailOutcome& outcome);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Cell {
        GalleryEntry entry;
        CellState state = CellState::Waiting;
        QImage picture;
        PictureKind kind = PictureKind::Png;  // told by content once made
        std::optional<PictureFacts> facts;    // what its headers say, once read
        QString reason;  // why it could not be drawn
    };

    QString ToolTipOf(const Cell& cell) const;

    CheckListBox& list_;
    std::vector<Cell> cells_;
};
