/*
 * Runs the thumbnail workers over one shared deque guarded by mutex_. Request and Prefer order the
 * waiting jobs, and Reset swaps in new records under a new set number. Each worker takes the front
 * job under the lock, copies its record and makes the thumbnail unlocked, then hands the result to
 * Deliver, which drops it when the set has since changed. settled_ wakes Reset and WaitIdle
 * whenever a job or a delivery ends.
 */
#include "ThumbnailQueue.h"

#include "RecordThumbnail.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace {

// Failure text for any exception from the Maker other than std::bad_alloc.
constexpr const char* kMakerFailed = "It could not be drawn";

} // namespace

ThumbnailQueue::ThumbnailQueue(Delivery deliver, unsigned threads, Maker make)
    : deliver_(std::move(deliver)), make_(make ? std::move(make) : Maker(MakeRecordThumbnail))
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // For example, threads 8 on 4 cores gives 4 workers, and threads 0 gives 4 as well.
    const unsigned count = threads == 0 ? cores : std::min(threads, cores);
    // Reserved now, so that a worker's bookkeeping never allocates.
    delivering_.reserve(count);
    workers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // With no thread started there is nothing to join, so the error goes to the caller.
            if (workers_.empty())
                throw;
            break;  // fewer threads, as many as the system gave
        }
    }
}

ThumbnailQueue::~ThumbnailQueue()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Waiting jobs are dropped, so woken workers see stopping_ and return; a job already in
        // hand finishes, and Deliver discards its result.
        waiting_.clear();
    }
    work_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

std::uint64_t ThumbnailQueue::Reset(std::vector<ImageRecord> records)
{
    std::unique_lock lock(mutex_);
    // Bumped under the lock, so a job taken before this carries a smaller set and Deliver rejects
    // it.
    const std::uint64_t set = ++set_;
    records_.swap(records);
    waiting_.clear();
    asked_.clear();
    // A worker that checked its set before the bump may be delivering it.
    settled_.wait(lock, [&] {
        return std::none_of(delivering_.begin(), delivering_.end(), [&](std::uint64_t s) { return s < set; });
    });
    lock.unlock();
    return set;  // the old records go here, outside the lock
}

void ThumbnailQueue::Request(int position, std::int32_t box, bool urgent)
{
    const std::lock_guard lock(mutex_);
    if (position < 0 || static_cast<std::size_t>(position) >= records_.size() || box < 1 || stopping_)
        return;
    const std::uint64_t key = KeyOf(position, box);
    // asked_ also holds made and in-hand keys, so asking again does nothing until Reset clears it.
    if (asked_.contains(key)) {
        if (!urgent)
            return;
        const auto waiting = std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& job) {
            return job.position == position && job.box == box;
        });
        if (waiting != waiting_.end()) {
            waiting->urgent = true;
            // Moves the found job to the front and keeps the others' order: A B C with C found
            // becomes C A B.
            std::rotate(waiting_.begin(), waiting, waiting + 1);
        }
        return;
    }
    const Job job{position, box, urgent};
    if (urgent)
        waiting_.push_front(job);
    else
        waiting_.push_back(job);
    try {
        asked_.insert(key);
    } catch (...) {
        // Not asked for after all, rather than asked for and never made.
        if (urgent)
            waiting_.pop_front();
        else
            waiting_.pop_back();
        throw;
    }
    work_.notify_one();
}

void ThumbnailQueue::Prefer(const std::vector<int>& positions, std::int32_t box)
{
    // On a repeated position, emplace keeps its first rank.
    std::unordered_map<int, std::size_t> rank;
    for (std::size_t i = 0; i < positions.size(); ++i)
        rank.emplace(positions[i], i);
    constexpr std::size_t kRest = std::numeric_limits<std::size_t>::max();
    // Urgent jobs rank 0, listed positions 1 plus their index, and all others last; stable_sort
    // keeps the order within a rank. For positions {7, 3}, job 7 ranks 1 and job 3 ranks 2.
    const auto place = [&](const Job& job) -> std::size_t {
        if (job.urgent)
            return 0;
        if (job.box != box)
            return kRest;
        const auto found = rank.find(job.position);
        return found == rank.end() ? kRest : 1 + found->second;
    };
    const std::lock_guard lock(mutex_);
    std::stable_sort(waiting_.begin(), waiting_.end(),
                     [&](const Job& a, const Job& b) { return place(a) < place(b); });
}

bool ThumbnailQueue::Idle() const
{
    const std::lock_guard lock(mutex_);
    return IdleLocked();
}

void ThumbnailQueue::WaitIdle() const
{
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return IdleLocked(); });
}

std::uint64_t ThumbnailQueue::KeyOf(int position, std::int32_t box)
{
    // Position in the high 32 bits, box in the low: position 2, box 64 gives 0x0000000200000040.
    return (std::uint64_t{static_cast<std::uint32_t>(position)} << 32) | static_cast<std::uint32_t>(box);
}

void ThumbnailQueue::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_)
            return;
        const Job job = waiting_.front();
        waiting_.pop_front();
        // Read together with the job, so Deliver can tell whether a Reset came between.
        const std::uint64_t set = set_;
        // Counted before unlocking, so Idle stays false while the job is made outside the lock.
        ++inHand_;
        // A copy: Reset may replace the records while this one is made.
        const ImageRecord& listed = records_[static_cast<std::size_t>(job.position)];
        const PictureKind kind = listed.Picture;
        std::optional<ImageRecord> record;
        try {
            // When the copy cannot be allocated, the saved kind still gives a failure outcome.
            record.emplace(listed);
        } catch (const std::bad_alloc&) {
        }
        lock.unlock();

        Deliver(set, job, record ? Make(*record, job.box) : FailedThumbnail(kind, ThumbnailOutOfMemory));
        // The copy is freed before relocking, keeping its destruction outside the lock.
        record.reset();

        lock.lock();
        --inHand_;
        settled_.notify_all();
    }
}

ThumbnailOutcome ThumbnailQueue::Make(const ImageRecord& record, std::int32_t box) const
{
    try {
        return make_(record, box);
    } catch (const std::bad_alloc&) {
        return FailedThumbnail(record.Picture, ThumbnailOutOfMemory);
    } catch (...) {
        return FailedThumbnail(record.Picture, kMakerFailed);
    }
}

void ThumbnailQueue::Deliver(std::uint64_t set, const Job& job, ThumbnailOutcome outcome)
{
    {
        const std::lock_guard lock(mutex_);
        // Checked and recorded under the same lock as Reset's bump, so either Reset waits for this
        // delivery or this delivery sees the new set.
        if (stopping_ || set != set_)
            return;  // Reset away or stopping: asked for no more
        delivering_.push_back(set);
    }
    deliver_(set, job.position, job.box, std::move(outcome));
    const std::lock_guard lock(mutex_);
    // Erases one entry only, since several deliveries of one set may run at once.
    delivering_.erase(std::find(delivering_.begin(), delivering_.end(), set));
    settled_.notify_all();
}
