#pragma once
// The windows' side of the background thumbnails: one queue for the whole
// program (so that the tooltip and the gallery together never use more
// threads than there are cores), whose results are brought to the window's
// thread in small batches, so that a burst of them never holds up input.

#include "ThumbnailQueue.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ThumbnailInbox : public QObject {
    Q_OBJECT
public:
    // threads 0: one per core. make: MakeRecordThumbnail unless a test gives another.
    explicit ThumbnailInbox(QObject* parent = nullptr, unsigned threads = 0, ThumbnailQueue::Maker make = {});
    ~ThumbnailInbox() override;

    // A new search's records (list position i is records[i]): what was asked
    // for the last one is forgotten, and none of its results arrive after this.
    void Reset(std::vector<ImageRecord> records);
    void Request(int position, std::int32_t box, bool urgent = false);
    void Prefer(const std::vector<int>& positions, std::int32_t box);

    const ThumbnailQueue& Queue() const { return *queue_; }

signals:
    // On the window's thread, once for each request of the current search.
    void Arrived(int position, std::int32_t box, const ThumbnailOutcome& outcome);

private:
    struct Delivered {
        std::uint64_t set = 0;
        int position = 0;
        std::int32_t box = 0;
        ThumbnailOutcome outcome;
    };

    // Called on a worker thread.
    void Deliver(std::uint64_t set, int position, std::int32_t box, ThumbnailOutcome outcome);
    // On the window's thread: hands on what has come, for a few milliseconds
    // at most, and comes back for the rest after the events waiting.
    void Drain();

    std::mutex mutex_;
    std::vector<Delivered> waiting_;  // guarded by mutex_
    bool drainPosted_ = false;        // guarded by mutex_
    std::uint64_t set_ = 0;           // the current search's set (window's thread)
    // Last, so that it goes first: no delivery comes once it is gone.
    std::unique_ptr<ThumbnailQueue> queue_;
};
