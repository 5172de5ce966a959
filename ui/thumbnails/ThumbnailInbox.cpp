/*
 * Carries thumbnail results from the queue's worker threads to the window's thread. Deliver, on a
 * worker, appends to waiting_ under the mutex and posts a queued Drain unless one is already
 * posted. Drain takes the whole batch and emits Arrived for results whose set matches the current
 * search. After about 8 ms it puts the rest back in front and posts itself again. Reset takes a
 * new set number from the queue, so results from an older search are dropped in Drain.
 */
#include "ThumbnailInbox.h"

#include <QMetaObject>

#include <chrono>
#include <iterator>

namespace {

// How long one pass hands results on before it lets input through.
constexpr auto DrainSlice = std::chrono::milliseconds(8);

} // namespace

ThumbnailInbox::ThumbnailInbox(QObject* parent, unsigned threads, ThumbnailQueue::Maker make) : QObject(parent)
{
    queue_ = std::make_unique<ThumbnailQueue>(
        [this](std::uint64_t set, int position, std::int32_t box, ThumbnailOutcome outcome) {
            Deliver(set, position, box, std::move(outcome));
        },
        threads, std::move(make));
}

ThumbnailInbox::~ThumbnailInbox()
{
    // The workers stop before the members they deliver into go.
    queue_.reset();
}

void ThumbnailInbox::Reset(std::vector<ImageRecord> records)
{
    set_ = queue_->Reset(std::move(records));
    const std::lock_guard lock(mutex_);
    // Results already waiting belong to the old set, and Drain would skip them anyway.
    waiting_.clear();
}

void ThumbnailInbox::Request(int position, std::int32_t box, bool urgent) { queue_->Request(position, box, urgent); }

void ThumbnailInbox::Prefer(const std::vector<int>& positions, std::int32_t box) { queue_->Prefer(positions, box); }

void ThumbnailInbox::Deliver(std::uint64_t set, int position, std::int32_t box, ThumbnailOutcome outcome)
{
    const std::lock_guard lock(mutex_);
    waiting_.push_back({set, position, box, std::move(outcome)});
    // Only one Drain is posted at a time, so a burst of deliveries costs one event, not one each.
    if (drainPosted_)
        return;
    drainPosted_ = true;
    QMetaObject::invokeMethod(this, &ThumbnailInbox::Drain, Qt::QueuedConnection);
}

void ThumbnailInbox::Drain()
{
    std::vector<Delivered> batch;
    {
        const std::lock_guard lock(mutex_);
        batch.swap(waiting_);
        // Cleared in the same locked step as the swap, so a delivery that comes after it posts a
        // fresh Drain rather than waiting unseen.
        drainPosted_ = false;
    }
    const auto until = std::chrono::steady_clock::now() + DrainSlice;
    auto next = batch.begin();
    for (; next != batch.end(); ++next) {
        if (std::chrono::steady_clock::now() >= until)
            break;
        if (next->set == set_)
            emit Arrived(next->position, next->box, next->outcome);
    }
    if (next == batch.end())
        return;
    // The rest wait, in their order, ahead of what comes meanwhile.
    const std::lock_guard lock(mutex_);
    waiting_.insert(waiting_.begin(), std::make_move_iterator(next), std::make_move_iterator(batch.end()));
    if (!drainPosted_) {
        drainPosted_ = true;
        QMetaObject::invokeMethod(this, &ThumbnailInbox::Drain, Qt::QueuedConnection);
    }
}
