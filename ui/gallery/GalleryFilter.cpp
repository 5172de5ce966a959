/*
 * Sits between the gallery model and its view. lessThan orders the rows for the chosen
 * GalleryOrder, and filterAcceptsRow hides pictures below the minimum side. Both read size, time
 * and kind roles that change as thumbnails arrive, so dynamic sorting re-sorts and re-filters on
 * each dataChanged.
 */
#include "GalleryFilter.h"

#include "GalleryModel.h"

namespace {

std::uint64_t Area(const QModelIndex& index)
{
    // Multiplied in 64 bits: 70000 x 70000 is 4.9 billion, past the 32-bit range.
    return std::uint64_t{index.data(GalleryModel::WidthRole).toUInt()} * index.data(GalleryModel::HeightRole).toUInt();
}

} // namespace

GalleryFilter::GalleryFilter(QObject* parent) : QSortFilterProxyModel(parent)
{
    // Sizes come as the thumbnails are made: the order and the filter follow.
    setDynamicSortFilter(true);
    // Sorting must be switched on once for lessThan to be used at all. The column and direction
    // stay fixed; the order comes from order_.
    sort(0, Qt::AscendingOrder);
}

void GalleryFilter::SetOrder(GalleryOrder order)
{
    if (order == order_)
        return;
    order_ = order;
    // A new order needs a full re-sort, while SetMinimumSide only re-filters.
    invalidate();
}

void GalleryFilter::SetMinimumSide(std::uint32_t side)
{
    if (side == minimumSide_)
        return;
    minimumSide_ = side;
    invalidateRowsFilter();
}

bool GalleryFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // "Less" is "shown before"; what is unknown goes after what is known.
    switch (order_) {
    case GalleryOrder::List:
        break;
    case GalleryOrder::Newest: {
        // Sorted newest first, so a time of 0 (unknown) comes after every known one; Largest does
        // the same with an area of 0.
        const qint64 a = left.data(GalleryModel::NewestRole).toLongLong();
        const qint64 b = right.data(GalleryModel::NewestRole).toLongLong();
        if (a != b)
            return a > b;
        break;
    }
    case GalleryOrder::Largest: {
        const std::uint64_t a = Area(left);
        const std::uint64_t b = Area(right);
        if (a != b)
            return a > b;
        break;
    }
    case GalleryOrder::Kind: {
        // In the Pictures menu's order: PNG, JPEG, GIF, WebP, AVIF, SVG, ICO, BMP.
        const int a = left.data(GalleryModel::KindRole).toInt();
        const int b = right.data(GalleryModel::KindRole).toInt();
        if (a != b)
            return a < b;
        break;
    }
    }
    // Ties, and the List order, fall back to the source row, so equal entries keep the list's
    // order.
    return left.row() < right.row();
}

bool GalleryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (minimumSide_ <= 1)
        return true;
    const QModelIndex cell = sourceModel()->index(sourceRow, 0, sourceParent);
    const std::uint32_t width = cell.data(GalleryModel::WidthRole).toUInt();
    const std::uint32_t height = cell.data(GalleryModel::HeightRole).toUInt();
    // A size of 0 means not known yet. Example with side 32: 16 x 16 is hidden, 40 x 20 is hidden,
    // 0 x 0 is shown.
    if (width == 0 || height == 0)
        return true;
    return width >= minimumSide_ && height >= minimumSide_;
}
