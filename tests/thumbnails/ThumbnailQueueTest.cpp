// The thumbnail queue with a Maker that decodes nothing: every request
// handed over once, the order the window asks for, Reset and the destructor
// against work in hand, and a Maker that throws.

#include "QueueProbe.h"
#include "ThumbnailQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using thumbnailtest::Deliveries;
using thumbnailtest::Delivered;
using thumbnailtest::Gate;
using thumbnailtest::MadeOutcome;
using thumbnailtest::NamedRecords;

// A Maker that notes which record it made in which box; hold, when given,
// runs before it makes (on the worker's thread).
class MadeLog {
public:
    ThumbnailQueue::Maker Maker(std::function<void(const ImageRecord&)> hold = {})
    {
        return [this, hold = std::move(hold)](const ImageRecord& record, std::int32_t box) {
            if (hold)
                hold(record);
            const std::lock_guard lock(mutex_);
            made_.push_back(record.FileName + "@" + std::to_string(box));
            return MadeOutcome(box);
        };
    }
    std::vector<std::string> Made()
    {
        const std::lock_guard lock(mutex_);
        return made_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> made_;
};

// A queue of one thread whose first job waits at first until it is opened.
struct HeldAtFirstJob {
    Gate first;
    bool passed = false;
    Deliveries deliveries;
    MadeLog log;
    ThumbnailQueue queue{deliveries.Sink(), 1, log.Maker([this](const ImageRecord&) {
                             if (!std::exchange(passed, true))
                                 first.Pass();
                         })};

    std::tuple<Gate&, Deliveries&, MadeLog&, ThumbnailQueue&> Parts() { return {first, deliveries, log, queue}; }
};

std::vector<std::string> Order(const std::vector<Delivered>& seen)
{
    std::vector<std::string> order;
    for (const Delivered& d : seen)
        order.push_back(std::to_string(d.position) + "@" + std::to_string(d.box));
    return order;
}

// Many requests from two threads at once, each asked for twice or thrice,
// some urgent, in two boxes: each made and handed over exactly once, with
// its own record and the set's number.
TEST(ThumbnailQueueTest, EveryRequestIsDeliveredOnceAcrossThreads)
{
    constexpr int kRecords = 300;
    Deliveries deliveries;
    MadeLog log;
    ThumbnailQueue queue(deliveries.Sink(), 0, log.Maker());
    const std::uint64_t set = queue.Reset(NamedRecords(kRecords));

    const auto ask = [&](int first, int step) {
        for (int i = first; i < kRecords; i += step) {
            queue.Request(i, 128, i % 7 == 0);
            queue.Request(i, 160);
            queue.Request(kRecords - 1 - i, 128);
            if (i % 5 == 0)
                queue.Prefer({i, i + 1, i + 2}, 128);
        }
    };
    std::thread other(ask, 0, 2);
    ask(1, 2);
    other.join();
    queue.WaitIdle();

    const std::vector<Delivered> seen = deliveries.Seen();
    ASSERT_EQ(seen.size(), std::size_t{2 * kRecords});
    std::map<std::pair<int, std::int32_t>, int> times;
    for (const Delivered& d : seen) {
        ++times[{d.position, d.box}];
        EXPECT_EQ(d.set, set);
        ASSERT_TRUE(d.outcome.thumbnail);
        EXPECT_EQ(d.outcome.thumbnail->width, d.box);
    }
    for (int i = 0; i < kRecords; ++i) {
        EXPECT_EQ((times[{i, 128}]), 1) << i;
        EXPECT_EQ((times[{i, 160}]), 1) << i;
    }
    std::vector<std::string> made = log.Made();
    std::vector<std::string> expected;
    for (int i = 0; i < kRecords; ++i)
        expected.insert(expected.end(), {"r" + std::to_string(i) + "@128", "r" + std::to_string(i) + "@160"});
    std::sort(made.begin(), made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(made, expected);
    EXPECT_TRUE(queue.Idle());
}

// One thread held at its first job while the rest is asked for: urgent ones
// first (the latest first, an urgent repeat of a waiting one moved up), then
// the preferred of their box in the order given, then the rest as asked.
// Repeats, the job in hand, positions outside the records and empty boxes
// add nothing; asked again once made, nothing is made again.
TEST(ThumbnailQueueTest, UrgentThenPreferredThenAsAsked)
{
    HeldAtFirstJob held;
    auto [first, deliveries, log, queue] = held.Parts();
    queue.Request(0, 128);  // no records yet
    queue.Reset(NamedRecords(10));
    queue.Request(0, 128);
    first.WaitReached();

    for (int i = 1; i <= 5; ++i)
        queue.Request(i, 128);
    queue.Request(6, 160);
    queue.Request(1, 160);
    queue.Prefer({4, 2, 9}, 128);  // 9 is not waiting
    queue.Request(5, 128, true);    // waiting: moved up
    queue.Request(8, 128, true);
    queue.Prefer({3}, 128);
    queue.Prefer({1}, 160);
    for (const auto& [position, box, urgent] : std::vector<std::tuple<int, std::int32_t, bool>>{
             {3, 128, false}, {3, 128, false}, {0, 128, true}, {-1, 128, true}, {10, 128, false}, {2, 0, true}})
        queue.Request(position, box, urgent);
    EXPECT_FALSE(queue.Idle());
    first.Open();
    queue.WaitIdle();

    EXPECT_EQ(Order(deliveries.Seen()), (std::vector<std::string>{"0@128", "8@128", "5@128", "1@160", "3@128",
                                                                  "4@128", "2@128", "1@128", "6@160"}));
    for (int i : {0, 1, 2, 3, 4, 5, 8})
        queue.Request(i, 128, true);
    queue.Request(1, 160);
    queue.Request(6, 160);
    EXPECT_TRUE(queue.Idle());
    queue.WaitIdle();
    EXPECT_EQ(log.Made().size(), 9u);
    EXPECT_EQ(deliveries.Seen().size(), 9u);
}

// Reset while a job of the old set is in hand and more wait: the waiting
// ones are never made, the one in hand is never handed over, and the new
// set asks afresh, from its own records.
TEST(ThumbnailQueueTest, ResetDropsTheOldSet)
{
    HeldAtFirstJob held;
    auto [first, deliveries, log, queue] = held.Parts();
    const std::uint64_t old = queue.Reset(NamedRecords(3, "old"));
    for (int i = 0; i < 3; ++i)
        queue.Request(i, 128);
    first.WaitReached();

    const std::uint64_t fresh = queue.Reset(NamedRecords(2, "new"));
    EXPECT_GT(fresh, old);
    first.Open();
    queue.WaitIdle();
    EXPECT_TRUE(deliveries.Seen().empty());
    EXPECT_EQ(log.Made(), (std::vector<std::string>{"old0@128"}));

    queue.Request(0, 128);
    queue.Request(2, 128);  // past the new records
    queue.WaitIdle();
    const std::vector<Delivered> seen = deliveries.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].set, fresh);
    EXPECT_EQ(log.Made(), (std::vector<std::string>{"old0@128", "new0@128"}));
}

// A delivery of the old set already running when Reset is called: Reset
// returns only once it has ended, while the new set is served meanwhile.
TEST(ThumbnailQueueTest, ResetWaitsForAnOldDeliveryInProgress)
{
    Gate inDelivery;
    std::atomic<bool> deliveryEnded{false};
    Deliveries deliveries;
    deliveries.before = [&](const Delivered& d) {
        if (d.position == 0) {
            inDelivery.Pass();
            deliveryEnded = true;
        }
    };
    MadeLog log;
    ThumbnailQueue queue(deliveries.Sink(), 2, log.Maker());
    if (queue.ThreadCount() < 2)
        GTEST_SKIP() << "one core: no second thread to serve the new set";
    const std::uint64_t old = queue.Reset(NamedRecords(1, "old"));
    queue.Request(0, 128);
    inDelivery.WaitReached();

    std::atomic<bool> resetReturned{false};
    bool endedBeforeReturn = false;
    std::thread resetter([&] {
        queue.Reset(NamedRecords(6, "new"));
        endedBeforeReturn = deliveryEnded;
        resetReturned = true;
    });
    // Position 5 exists only in the new records: once it is made, Reset has
    // taken them and is waiting for the delivery held at the gate.
    while (log.Made().size() < 2) {
        queue.Request(5, 128);
        std::this_thread::yield();
    }
    deliveries.WaitFor(1);
    EXPECT_FALSE(resetReturned);
    inDelivery.Open();
    resetter.join();
    EXPECT_TRUE(endedBeforeReturn);

    queue.WaitIdle();
    std::vector<std::uint64_t> sets;
    for (const Delivered& d : deliveries.Seen())
        sets.push_back(d.set);
    EXPECT_EQ(sets, (std::vector<std::uint64_t>{old + 1, old}));  // the new set's first, the held one after
    EXPECT_EQ(log.Made(), (std::vector<std::string>{"old0@128", "new5@128"}));
}

// Destroyed with one job in hand and others waiting: the destructor returns
// once the one in hand is made, and nothing is handed over after it
// returned. Whether the destructor began before the job in hand ended is up
// to the scheduler (the gate opens as the destructor is called, as late as
// the queue lets a test see); either way each job is made and handed over
// at most once, and usually only the one in hand is made.
TEST(ThumbnailQueueTest, DestructorDeliversNothingAfterItReturns)
{
    Gate first;
    bool held = false;
    std::atomic<bool> destroyed{false};
    std::atomic<int> lateDeliveries{0};
    Deliveries deliveries;
    deliveries.before = [&](const Delivered&) {
        if (destroyed)
            ++lateDeliveries;
    };
    MadeLog log;
    auto queue = std::make_unique<ThumbnailQueue>(deliveries.Sink(), 1, log.Maker([&](const ImageRecord&) {
                                                      if (!std::exchange(held, true))
                                                          first.Pass();
                                                  }));
    queue->Reset(NamedRecords(6));
    for (int i = 0; i < 6; ++i)
        queue->Request(i, 128);
    first.WaitReached();

    Gate destroying;
    std::thread destroyer([&] {
        destroying.Pass();
        queue.reset();
        destroyed = true;
    });
    destroying.WaitReached();
    destroying.Open();
    first.Open();
    destroyer.join();

    EXPECT_EQ(lateDeliveries, 0);
    const std::vector<std::string> made = log.Made();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made[0], "r0@128");
    std::set<std::string> once(made.begin(), made.end());
    EXPECT_EQ(once.size(), made.size());
    std::set<int> delivered;
    for (const Delivered& d : deliveries.Seen())
        EXPECT_TRUE(delivered.insert(d.position).second) << d.position;
    EXPECT_LE(delivered.size(), made.size());
}

// A Maker that throws is a failure handed over like any other, of the
// record's kind, and the thread goes on to the next job.
TEST(ThumbnailQueueTest, AThrowingMakerIsAFailure)
{
    Deliveries deliveries;
    ThumbnailQueue queue(deliveries.Sink(), 1, [](const ImageRecord& record, std::int32_t box) {
        if (record.FileName == "r0")
            throw std::bad_alloc();
        if (record.FileName == "r1")
            throw std::runtime_error("no");
        if (record.FileName == "r2")
            throw 7;
        return MadeOutcome(box);
    });
    std::vector<ImageRecord> records = NamedRecords(4);
    records[0].Picture = PictureKind::Jpeg;
    records[1].Picture = PictureKind::Gif;
    queue.Reset(std::move(records));
    for (int i = 0; i < 4; ++i)
        queue.Request(i, 64);
    queue.WaitIdle();

    std::vector<Delivered> seen = deliveries.Seen();
    ASSERT_EQ(seen.size(), 4u);
    std::sort(seen.begin(), seen.end(), [](const Delivered& a, const Delivered& b) { return a.position < b.position; });
    EXPECT_EQ(seen[0].outcome.failure, ThumbnailFailure::Damaged);
    EXPECT_EQ(seen[0].outcome.kind, PictureKind::Jpeg);
    EXPECT_EQ(seen[0].outcome.reason, "Not enough memory to draw it");
    for (int i : {1, 2}) {
        EXPECT_EQ(seen[i].outcome.failure, ThumbnailFailure::Damaged);
        EXPECT_FALSE(seen[i].outcome.thumbnail);
        EXPECT_FALSE(seen[i].outcome.reason.empty());
    }
    EXPECT_EQ(seen[1].outcome.kind, PictureKind::Gif);
    EXPECT_TRUE(seen[3].outcome.thumbnail);
}

// Never more threads than cores, and at least one.
TEST(ThumbnailQueueTest, ThreadsAtMostOnePerCore)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Deliveries deliveries;
    for (const unsigned asked : {0u, 1u, 2u, 1000u}) {
        const ThumbnailQueue queue(deliveries.Sink(), asked);
        EXPECT_GE(queue.ThreadCount(), 1u) << asked;
        EXPECT_LE(queue.ThreadCount(), cores) << asked;
        EXPECT_EQ(queue.ThreadCount(), asked == 0 ? cores : std::min(asked, cores)) << asked;
    }
}

} // namespace
