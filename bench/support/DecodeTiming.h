#pragma once
// Two pieces of work (two decodes of the same bytes, two ways of making a
// gallery) timed against each other in turns.

#include <functional>

namespace picturesbench {

struct PairTiming {
    bool succeeded = false;
    double ours = 0;   // seconds a decode, median of the rounds
    double bare = 0;
    double ratio = 0;  // median of the rounds' ratios (ours / bare)
    double ratioLow = 0, ratioHigh = 0;  // their first and third quartiles
    // The same in this process's processor time, which time taken by other
    // work on a shared machine does not blur.
    double cpuRatio = 0;
    int rounds = 0;
    int perBatch = 0;
};

// How long a batch of one side takes at least: long enough for the clock,
// short enough that a round sees the machine as it is.
inline constexpr double kBatchSeconds = 0.05;

// Two warm-up decodes of each side (the first sizes the batches), then
// `rounds` rounds of a batch of each, the side that goes first alternating.
// Fails when either side fails once.
PairTiming TimePair(const std::function<bool()>& ours, const std::function<bool()>& bare, int rounds);

} // namespace picturesbench
