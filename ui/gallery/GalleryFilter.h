#pragma once
// The gallery's order and its minimum size, over the gallery's model: the
// list's order, the newest first, the largest first or by kind, each with
// the list's order among equals; pictures smaller than the minimum hidden
// (those whose size is not known yet, or cannot be read, stay shown).

#include <QSortFilterProxyModel>

#include <cstdint>

enum class GalleryOrder { List, Newest, Largest, Kind };

class GalleryFilter : public QSortFilterProxyModel {
public:
    explicit GalleryFilter(QObject* parent = nullptr);

    void SetOrder(GalleryOrder order);
    GalleryOrder Order() const { return order_; }
    // Hides the pictures narrower or lower than side pixels; 0 or 1 hides none.
    void SetMinimumSide(std::uint32_t side);
    std::uint32_t MinimumSide() const { return minimumSide_; }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    GalleryOrder order_ = GalleryOrder::List;
    std::uint32_t minimumSide_ = 0;
};
