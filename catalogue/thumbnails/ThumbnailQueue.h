#pragma once
// Makes the thumbnails of a search's records in the background, on at most
// as many threads as the machine has cores: the ones asked for most recently
// as preferred first, then the rest in the order asked. Each (position, box)
// is made at most once per set of records. No Qt here: the window hands the
// results to its own thread.

#include "MAinModule.h"
#include "Thumbnail.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

class ThumbnailQueue {
public:
    // Makes one thumbnail; MakeRecordThumbnail unless a test gives another.
    using Maker = std::function<ThumbnailOutcome(const ImageRecord&, std::int32_t box)>;
    // Called on a worker thread with each result, tagged with the set it
    // belongs to (Reset's number), the list position and the box: once for
    // every request of the current set, made or failed. Never called with
    // the queue's lock held, never after the destructor has returned, and
    // never for a set before the newest once Reset has returned: both wait
    // for a delivery in progress. So it must not call Reset, destroy the
    // queue or wait for a thread that may be doing so (Request and Prefer are
    // fine), and must not throw.
    using Delivery = std::function<void(std::uint64_t set, int position, std::int32_t box, ThumbnailOutcome outcome)>;

    // threads 0: one per core (std::thread::hardware_concurrency, at least
    // 1); more than that are not started. Throws std::system_error only when
    // not one thread can be started.
    explicit ThumbnailQueue(Delivery deliver, unsigned threads = 0, Maker make = {});
    // Forgets what is waiting, lets the thumbnails in hand finish (their
    // results are not delivered) and joins the threads.
    ~ThumbnailQueue();
    ThumbnailQueue(const ThumbnailQueue&) = delete;
    ThumbnailQueue& operator=(const ThumbnailQueue&) = delete;

    // Takes a new search's records (position i is records[i]) and forgets
    // every request of the set before; thumbnails of that set still in hand
    // are not delivered. Returns the new set's number, once no delivery of
    // an earlier set is running.
    std::uint64_t Reset(std::vector<ImageRecord> records);

    // Asks for position's thumbnail within box x box. Already made or in
    // hand: nothing more. urgent puts it before everything waiting (a
    // tooltip), also when it was waiting already. A position outside the
    // records or a box below 1 is not asked for.
    void Request(int position, std::int32_t box, bool urgent = false);
    // Of the waiting requests for box, these positions go first, in this
    // order (the cells on the screen), after any urgent ones; the rest keep
    // their order after them. Positions not waiting are passed over.
    void Prefer(const std::vector<int>& positions, std::int32_t box);

    // Threads that make thumbnails.
    unsigned ThreadCount() const { return static_cast<unsigned>(workers_.size()); }
    // True when nothing waits and nothing is in hand (tests and benches).
    bool Idle() const;
    // Blocks until Idle() (tests and benches).
    void WaitIdle() const;

private:
    struct Job {
        int position = 0;
        std::int32_t box = 0;
        bool urgent = false;
    };
    // A (position, box) as one number, for the set of those asked for.
    static std::uint64_t KeyOf(int position, std::int32_t box);

    void Work();
    // Makes one thumbnail with the Maker, a thrown exception made a failure.
    ThumbnailOutcome Make(const ImageRecord& record, std::int32_t box) const;
    // Hands over the result unless its set was Reset away or the queue is
    // stopping; never called with mutex_ held.
    void Deliver(std::uint64_t set, const Job& job, ThumbnailOutcome outcome);
    bool IdleLocked() const { return waiting_.empty() && inHand_ == 0; }

    const Delivery deliver_;
    const Maker make_;

    mutable std::mutex mutex_;
    std::condition_variable work_;              // a job waits, or the queue stops
    mutable std::condition_variable settled_;   // a job or a delivery ended
    std::vector<ImageRecord> records_;
    std::uint64_t set_ = 0;
    std::deque<Job> waiting_;
    // Of the current set: waiting, in hand or made, each asked for once.
    std::unordered_set<std::uint64_t> asked_;
    unsigned inHand_ = 0;                       // jobs taken, of any set, until delivered or dropped
    std::vector<std::uint64_t> delivering_;     // the sets of the deliveries running now
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};
