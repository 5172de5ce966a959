/*
 * Keeps thumbnail outcomes by position within a byte budget, evicting the least recently looked-at
 * first. order_ runs from most to least recent, byPosition_ maps each position to its node, and
 * bytes_ sums the kept pixel bytes.
 */
#include "ThumbnailCache.h"

#include <utility>

namespace {

std::size_t PixelBytes(const ThumbnailOutcome& outcome)
{
    return outcome.thumbnail ? outcome.thumbnail->Bytes() : 0;
}

} // namespace

ThumbnailCache::ThumbnailCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

const ThumbnailOutcome* ThumbnailCache::Find(int position)
{
    const auto found = byPosition_.find(position);
    if (found == byPosition_.end())
        return nullptr;
    // Splicing moves the node without invalidating it, so the iterator stored in byPosition_ stays
    // valid.
    order_.splice(order_.begin(), order_, found->second);
    return &found->second->outcome;
}

void ThumbnailCache::Put(int position, ThumbnailOutcome outcome)
{
    // The new outcome stands for the position whether it is kept or not.
    if (const auto old = byPosition_.find(position); old != byPosition_.end())
        Drop(old->second);
    const std::size_t bytes = PixelBytes(outcome);
    // An outcome bigger than the whole budget is not kept, and the old one is already gone, so
    // Find then returns nullptr.
    if (bytes > budget_)
        return;
    // From the least recently looked-at, passing over failures: dropping
    // them would free nothing.
    for (auto it = order_.end(); bytes_ + bytes > budget_ && it != order_.begin();) {
        --it;
        if (PixelBytes(it->outcome) > 0)
            Drop(it++);
    }
    order_.push_front(Kept{position, std::move(outcome)});
    byPosition_[position] = order_.begin();
    bytes_ += bytes;
}

void ThumbnailCache::Clear()
{
    order_.clear();
    byPosition_.clear();
    bytes_ = 0;
}

std::size_t ThumbnailCache::Bytes() const { return bytes_; }

std::size_t ThumbnailCache::Count() const { return order_.size(); }

void ThumbnailCache::Drop(Order::iterator kept)
{
    // The position and size are read before the erase frees the node.
    bytes_ -= PixelBytes(kept->outcome);
    byPosition_.erase(kept->position);
    order_.erase(kept);
}
