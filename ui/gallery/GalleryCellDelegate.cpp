/*
 * Lays out and draws each gallery cell and handles its check box. A cell is a fixed 128-pixel
 * square with a margin around it. Under a small gap comes one line holding the check box and the
 * elided name. PictureRect, CheckRect and sizeHint all work from the same constants, so changing
 * Margin or Gap moves drawing and hit testing together. paint reads the model's state, picture,
 * kind name, tick and name roles. editorEvent toggles the tick through the model's setData on a
 * release or a key press.
 */
#include "GalleryCellDelegate.h"

#include "GalleryModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int Margin = 6;  // around the square and the name line
constexpr int Gap = 4;     // between the square and the name line

const QStyle* StyleOf(const QStyleOptionViewItem& option)
{
    // Falls back to the application style when the option has no widget.
    return option.widget ? option.widget->style() : QApplication::style();
}

QSize CheckSize(const QStyleOptionViewItem& option)
{
    const QStyle* style = StyleOf(option);
    return {style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
            style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget)};
}

int LineHeight(const QStyleOptionViewItem& option)
{
    // The name line is as tall as the larger of a text line and the check box, so neither is
    // clipped.
    return std::max(option.fontMetrics.height(), CheckSize(option).height());
}

} // namespace

QRect GalleryCellDelegate::PictureRect(const QRect& cell)
{
    return {cell.left() + Margin, cell.top() + Margin, GalleryThumbnailSide, GalleryThumbnailSide};
}

QRect GalleryCellDelegate::CheckRect(const QStyleOptionViewItem& option)
{
    const QSize check = CheckSize(option);
    const int lineTop = option.rect.top() + Margin + GalleryThumbnailSide + Gap;
    // The box is centred vertically in the name line: with a 20-pixel line and a 16-pixel box, it
    // starts 2 pixels down.
    return {option.rect.left() + Margin, lineTop + (LineHeight(option) - check.height()) / 2, check.width(),
            check.height()};
}

QSize GalleryCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Example: with a 16-pixel line the cell is 140 wide and 6 + 128 + 4 + 16 + 6 = 160 high.
    return {GalleryThumbnailSide + 2 * Margin, Margin + GalleryThumbnailSide + Gap + LineHeight(option) + Margin};
}

void GalleryCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, palette.brush(QPalette::Highlight));

    const QRect square = PictureRect(option.rect);
    const auto state = static_cast<GalleryModel::CellState>(index.data(GalleryModel::StateRole).toInt());
    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    if (state == GalleryModel::CellState::Made && !picture.isNull()) {
        // The picture is centred, not scaled: a 128 x 96 thumbnail starts 16 pixels below the
        // square's top.
        const QRect at(square.left() + (square.width() - picture.width()) / 2,
                       square.top() + (square.height() - picture.height()) / 2, picture.width(), picture.height());
        painter->drawImage(at, picture);
    } else if (state == GalleryModel::CellState::Failed) {
        // A plain tile that names the kind; the tooltip says why.
        painter->fillRect(square, palette.brush(QPalette::Button));
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawRect(square.adjusted(0, 0, -1, -1));
        painter->setPen(palette.color(QPalette::ButtonText));
        painter->drawText(square, Qt::AlignCenter, index.data(GalleryModel::KindNameRole).toString());
    } else {
        // Waiting cells, and any other case without a drawable picture, get a pale tile.
        painter->fillRect(square, palette.brush(QPalette::AlternateBase));
    }

    QStyleOptionViewItem check(option);
    check.rect = CheckRect(option);
    // The focus mark is kept off the box, so it is drawn only once, around the whole cell, below.
    check.state &= ~QStyle::State_HasFocus;
    check.state |= index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked ? QStyle::State_On
                                                                                       : QStyle::State_Off;
    StyleOf(option)->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, option.widget);

    // The name starts one gap right of the box and ends one margin from the cell's right edge; a
    // name that is too wide loses its middle, not its end.
    const int textLeft = check.rect.right() + Gap;
    const QRect line(textLeft, option.rect.top() + Margin + GalleryThumbnailSide + Gap,
                     option.rect.right() - Margin - textLeft, LineHeight(option));
    const QString name =
        option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, line.width());
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        // Inset by one pixel so the frame stays inside the cell.
        focus.rect = option.rect.adjusted(1, 1, -1, -1);
        StyleOf(option)->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
    painter->restore();
}

bool GalleryCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    // Reads the current tick and asks the model for the opposite; the result is whether the model
    // took the change.
    const auto toggle = [&] {
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Taken here, so that a quick second click on the box is not an "open".
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press returns false, so the view still selects the cell; only a left double click
        // inside the box is swallowed.
        return event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton &&
               CheckRect(option).contains(mouse->position().toPoint());
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !CheckRect(option).contains(mouse->position().toPoint()))
            return false;
        // The tick changes on release, not on press, and only when the release lands inside the
        // box.
        toggle();
        return false;  // the view still makes the cell current (a click on an entry)
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // If the model refuses the change, the key is not consumed and goes on to the view.
        return (key == Qt::Key_Space || key == Qt::Key_Select) && toggle();
    }
    default:
        return false;
    }
}
