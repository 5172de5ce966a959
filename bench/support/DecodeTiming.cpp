/*
 * Times two callables against each other. A warm-up call of each side sizes the batches so one
 * lasts about kBatchSeconds. Each round then runs one batch of each side, alternating which goes
 * first, and records wall and process-CPU seconds per call. The per-round times and ratios are
 * reduced to medians, and the ratios also to first and third quartiles. Any single failed call
 * ends the timing with succeeded left false.
 */
#include "DecodeTiming.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace picturesbench {
namespace {

// Processor time this process has used so far, in seconds with the nanoseconds as a fraction.
double ProcessorSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Spent {
    double wall = -1;  // seconds a decode over the batch; negative when one failed
    double cpu = 0;
};

// Runs work count times and returns per-call wall and CPU seconds. The first false return gives
// the default Spent, whose negative wall marks the failure.
Spent Batch(const std::function<bool()>& work, int count)
{
    const double cpuStart = ProcessorSeconds();
    const auto start = bench::Clock::now();
    for (int i = 0; i < count; ++i) {
        if (!work())
            return {};
    }
    return {bench::Seconds(bench::Clock::now() - start) / count, (ProcessorSeconds() - cpuStart) / count};
}

double Quartile(std::vector<double> values, int quarter)
{
    std::sort(values.begin(), values.end());
    // Takes index (n-1)*quarter/4 of a sorted copy: with 5 ratios, quarter 1 picks index 1 and
    // quarter 3 picks index 3.
    return values[(values.size() - 1) * static_cast<std::size_t>(quarter) / 4];
}

} // namespace

PairTiming TimePair(const std::function<bool()>& ours, const std::function<bool()>& bare, int rounds)
{
    PairTiming timing;
    const double oursFirst = Batch(ours, 1).wall, bareFirst = Batch(bare, 1).wall;
    const double first = std::max(oursFirst, bareFirst);
    if (oursFirst < 0 || bareFirst < 0 || Batch(ours, 1).wall < 0 || Batch(bare, 1).wall < 0)
        return timing;
    // Sizes a batch from the slower first call. A first call of 0.002 s gives ceil(0.05/0.002) =
    // 25. The 1e-7 floor and the clamp keep the size between 1 and 100000.
    timing.perBatch = static_cast<int>(std::clamp(std::ceil(kBatchSeconds / std::max(first, 1e-7)), 1.0, 100000.0));
    timing.rounds = rounds;
    std::vector<double> oursTimes, bareTimes, ratios, cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        Spent o, b;
        // Alternating the order keeps one side from always running on a machine the other side has
        // just warmed.
        if (round % 2 == 0) {
            o = Batch(ours, timing.perBatch);
            b = Batch(bare, timing.perBatch);
        } else {
            b = Batch(bare, timing.perBatch);
            o = Batch(ours, timing.perBatch);
        }
        if (o.wall < 0 || b.wall < 0)
            return timing;
        oursTimes.push_back(o.wall);
        bareTimes.push_back(b.wall);
        ratios.push_back(o.wall / b.wall);
        cpuRatios.push_back(b.cpu > 0 ? o.cpu / b.cpu : 0);
    }
    timing.succeeded = rounds > 0;
    timing.ours = bench::Median(oursTimes);
    timing.bare = bench::Median(bareTimes);
    timing.ratio = bench::Median(ratios);
    timing.cpuRatio = bench::Median(cpuRatios);
    timing.ratioLow = timing.succeeded ? Quartile(ratios, 1) : 0;
    timing.ratioHigh = timing.succeeded ? Quartile(ratios, 3) : 0;
    return timing;
}

} // namespace picturesbench
