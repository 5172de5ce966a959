#pragma once
// Made thumbnails kept for a search within a budget of bytes: the oldest
// looked-at go first when a new one would pass it. Failures are kept too,
// counted as no bytes and never dropped for the budget (a search has at most
// MaxImages positions), so that a picture that cannot be decoded is not tried
// again in the same search. Used on one thread.

#include "Thumbnail.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

// The tooltip's pictures of one search.
inline constexpr std::size_t ToolTipCacheBytes = std::size_t{16} * 1024 * 1024;

class ThumbnailCache {
public:
    explicit ThumbnailCache(std::size_t budgetBytes = ToolTipCacheBytes);

    // The outcome kept for position, now the most recently looked at; nullptr when none.
    const ThumbnailOutcome* Find(int position);
    // Keeps it, dropping the least recently looked-at ones while over budget.
    // An outcome larger than the whole budget is not kept.
    void Put(int position, ThumbnailOutcome outcome);
    void Clear();

    std::size_t Bytes() const;  // pixel bytes kept
    std::size_t Count() const;

private:
    struct Kept {
        int position = 0;
        ThumbnailOutcome outcome;
    };
    using Order = std::list<Kept>;  // most recently looked-at first

    void Drop(Order::iterator kept);

    std::size_t budget_;
    std::size_t bytes_ = 0;
    Order order_;
    std::unordered_map<int, Order::iterator> byPosition_;
};
