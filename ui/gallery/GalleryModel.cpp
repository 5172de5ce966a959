/*
 * Holds one Cell per list entry. Reset builds the cells from the search's entries, and SetOutcome
 * fills them in as thumbnails come back. data serves each cell's name, picture, tooltip, state,
 * kind, size and time under the roles the delegate and filter read. The check state is never
 * stored here; it is read from and written to the CheckListBox. The constructor's connection
 * relays the list's check changes as this model's dataChanged, and that is also how setData's own
 * changes reach the views.
 */
#include "GalleryModel.h"

#include "CheckListBox.h"
#include "ThumbnailImage.h"

namespace {

QString KindText(PictureKind kind)
{
    const std::string_view name = KindName(kind);
    // The length is passed explicitly, so the view need not end in a terminator.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

GalleryModel::GalleryModel(CheckListBox& list, QObject* parent) : QAbstractListModel(parent), list_(list)
{
    // A tick made in the list shows here at once.
    connect(list_.model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // An empty roles list means every role changed, so that case is passed on too.
                if (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole))
                    return;
                // The list may hold more rows than there are cells. Example: with 5 cells, a
                // change to list rows 3..9 is relayed as rows 3..4, and a change starting past row
                // 4 is dropped.
                const int last = std::min(bottomRight.row(), rowCount() - 1);
                if (topLeft.row() <= last)
                    emit dataChanged(index(topLeft.row()), index(last), {Qt::CheckStateRole});
            });
}

void GalleryModel::Reset(std::vector<GalleryEntry> entries)
{
    beginResetModel();
    cells_.clear();
    cells_.reserve(entries.size());
    for (GalleryEntry& entry : entries) {
        Cell cell;
        // The kind is taken before the entry is moved; it stays the search's value until an
        // outcome replaces it.
        cell.kind = entry.kind;
        cell.entry = std::move(entry);
        cells_.push_back(std::move(cell));
    }
    endResetModel();
}

void GalleryModel::SetOutcome(int position, const ThumbnailOutcome& outcome)
{
    // Positions outside the current cells are ignored.
    if (position < 0 || static_cast<std::size_t>(position) >= cells_.size())
        return;
    Cell& cell = cells_[static_cast<std::size_t>(position)];
    cell.kind = outcome.kind;
    // Facts already known are kept when an outcome has none.
    if (outcome.facts)
        cell.facts = outcome.facts;
    cell.picture = outcome.thumbnail ? ThumbnailImage(*outcome.thumbnail) : QImage();
    // The state follows from the picture alone: no usable thumbnail means Failed, with a default
    // reason when none is given.
    cell.state = cell.picture.isNull() ? CellState::Failed : CellState::Made;
    cell.reason = cell.state == CellState::Failed
                      ? QString::fromStdString(outcome.reason.empty() ? std::string("It cannot be drawn")
                                                                      : outcome.reason)
                      : QString();
    const QModelIndex at = index(position);
    // No roles are given, so views refresh every role of that cell; this also lets the filter
    // re-sort and re-filter it.
    emit dataChanged(at, at);
}

int GalleryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(cells_.size());
}

QString GalleryModel::ToolTipOf(const Cell& cell) const
{
    QString text = cell.entry.toolTip;
    // Joins the entry's tooltip and one more line with a line feed, or adds no line feed when the
    // tooltip is empty.
    const auto add = [&text](const QString& line) {
        if (!text.isEmpty())
            text += QStringLiteral("\n");
        text += line;
    };
    if (cell.state == CellState::Failed)
        add(KindText(cell.kind) + QStringLiteral(": ") + cell.reason);
    else if (cell.facts)
        add(QString::fromStdString(DescribePicture(*cell.facts)));
    return text;
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Cell& cell = cells_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return cell.entry.name;
    case Qt::DecorationRole: return cell.picture;
    case Qt::ToolTipRole: return ToolTipOf(cell);
    case Qt::CheckStateRole: return list_.Selected(index.row()) ? Qt::Checked : Qt::Unchecked;
    case StateRole: return static_cast<int>(cell.state);
    case KindNameRole: return KindText(cell.kind);
    case KindRole: return static_cast<int>(cell.kind);
    // Unsigned 0 keeps the type the filter reads with toUInt.
    case WidthRole: return cell.facts ? cell.facts->width : 0u;
    case HeightRole: return cell.facts ? cell.facts->height : 0u;
    case NewestRole: return static_cast<qint64>(cell.entry.newestMicros);
    case PositionRole: return index.row();
    default: return {};
    }
}

bool GalleryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::CheckStateRole)
        return false;
    // The list's dataChanged comes back here and tells the views.
    list_.SetSelected(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags GalleryModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}
