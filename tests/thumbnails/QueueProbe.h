#pragma once
// What the thumbnail queue's tests watch it with: a gate a Maker or a
// Delivery waits at, and a Delivery that notes every result it is handed.

#include "ThumbnailQueue.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace thumbnailtest {

// Closed until Open; Pass waits there, and Reached says when someone has.
class Gate {
public:
    void Pass();
    void Open();
    void WaitReached(std::size_t count = 1);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::size_t reached_ = 0;
};

struct Delivered {
    std::uint64_t set = 0;
    int position = 0;
    std::int32_t box = 0;
    ThumbnailOutcome outcome;
};

// Notes each result, in the order handed over.
class Deliveries {
public:
    ThumbnailQueue::Delivery Sink();
    std::vector<Delivered> Seen();
    void WaitFor(std::size_t count);

    // Runs first in every delivery, on the worker's thread (outside the lock).
    std::function<void(const Delivered&)> before;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivered> seen_;
};

// Records named "<prefix><i>" for positions 0 to count - 1.
std::vector<ImageRecord> NamedRecords(int count, const std::string& prefix = "r");

// An outcome made of box x 1 pixels, for a Maker that decodes nothing.
ThumbnailOutcome MadeOutcome(std::int32_t box);

} // namespace thumbnailtest
