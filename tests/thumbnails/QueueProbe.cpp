/*
 * Gate lets a test stop a worker thread at a chosen point and wait until it gets there, while
 * Deliveries collects each queue result under a mutex and lets a test wait for a count of them.
 * NamedRecords and MadeOutcome make records and results without any real picture.
 */
#include "QueueProbe.h"

#include <utility>

namespace thumbnailtest {

// reached_ is counted and announced before waiting, so WaitReached wakes while this thread is
// still held; once opened, later Pass calls return at once.
void Gate::Pass()
{
    std::unique_lock lock(mutex_);
    ++reached_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
}

void Gate::Open()
{
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

// reached_ counts every Pass ever made, so count is a running total.
void Gate::WaitReached(std::size_t count)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached_ >= count; });
}

ThumbnailQueue::Delivery Deliveries::Sink()
{
    // The lambda captures this, so the Deliveries must outlive the queue that calls it.
    return [this](std::uint64_t set, int position, std::int32_t box, ThumbnailOutcome outcome) {
        Delivered delivered{set, position, box, std::move(outcome)};
        // before runs outside the lock, so it may block at a Gate without stalling Seen or
        // WaitFor.
        if (before)
            before(delivered);
        const std::lock_guard lock(mutex_);
        seen_.push_back(std::move(delivered));
        changed_.notify_all();
    };
}

std::vector<Delivered> Deliveries::Seen()
{
    const std::lock_guard lock(mutex_);
    return seen_;
}

void Deliveries::WaitFor(std::size_t count)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return seen_.size() >= count; });
}

std::vector<ImageRecord> NamedRecords(int count, const std::string& prefix)
{
    std::vector<ImageRecord> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        records[static_cast<std::size_t>(i)].FileName = prefix + std::to_string(i);
    return records;
}

ThumbnailOutcome MadeOutcome(std::int32_t box)
{
    ThumbnailOutcome outcome;
    // Three bytes per pixel: box 128 gives 384 bytes.
    outcome.thumbnail = Thumbnail{box, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(box) * 3)};
    return outcome;
}

} // namespace thumbnailtest
