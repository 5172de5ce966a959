#pragma once
// Draws a cell of the gallery: the thumbnail centred in a 128 x 128 square
// (a plain tile with the kind's name where it cannot be drawn, a pale one
// while it is being made), and under it the check box and the list's name.
// A click on the check box, or Space, ticks it.

#include <QStyledItemDelegate>

// The square a thumbnail is fitted into.
inline constexpr int GalleryThumbnailSide = 128;

class GalleryCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a cell at rect draws its thumbnail and its check box.
    static QRect PictureRect(const QRect& cell);
    static QRect CheckRect(const QStyleOptionViewItem& option);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};
