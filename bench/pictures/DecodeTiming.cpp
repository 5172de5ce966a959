/*
 * Times two decoders against each other. Batch returns the seconds per decode over a run of calls,
 * or a negative value on the first failure. TimePair sizes a batch from one timed decode of each
 * side, warms each side again, then runs rounds of one batch a side. It returns medians of the
 * per-decode times and of the per-round ratios, with the ratios' quartiles; any failed decode
 * returns the timing unsucceeded.
 */
#include "DecodeTiming.h"

#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace picturesbench {
namespace {

// Seconds a decode over `count` decodes; negative when one fails.
double Batch(const std::function<bool()>& work, int count)
{
    const auto start = bench::Clock::now();
    for (int i = 0; i < count; ++i) {
        if (!work())
            return -1;
    }
    return bench::Seconds(bench::Clock::now() - start) / count;
}

double Quartile(std::vector<double> values, int quarter)
{
    std::sort(values.begin(), values.end());
    // Truncating index: with 31 ratios, quarter 1 picks sorted index 7 and quarter 3 picks index
    // 22.
    return values[(values.size() - 1) * static_cast<std::size_t>(quarter) / 4];
}

} // namespace

PairTiming TimePair(const std::function<bool()>& ours, const std::function<bool()>& bare, int rounds)
{
    PairTiming timing;
    const double first = std::max(Batch(ours, 1), Batch(bare, 1));
    if (first < 0 || Batch(ours, 1) < 0 || Batch(bare, 1) < 0)
        return timing;
    // The slower first decode sets the batch. For example, with a 0.05 s target, a 4 ms decode
    // gives ceil(12.5) = 13 calls.
    timing.perBatch = static_cast<int>(std::clamp(std::ceil(kBatchSeconds / std::max(first, 1e-7)), 1.0, 100000.0));
    timing.rounds = rounds;
    std::vector<double> oursTimes, bareTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double o = 0, b = 0;
        // Alternating which side goes first lets drift of the machine hit both sides alike.
        if (round % 2 == 0) {
            o = Batch(ours, timing.perBatch);
            b = Batch(bare, timing.perBatch);
        } else {
            b = Batch(bare, timing.perBatch);
            o = Batch(ours, timing.perBatch);
        }
        if (o < 0 || b < 0)
            return timing;
        oursTimes.push_back(o);
        bareTimes.push_back(b);
        ratios.push_back(o / b);
    }
    // Zero rounds leave it unsucceeded, so no quartile is taken of an empty vector.
    timing.succeeded = rounds > 0;
    timing.ours = bench::Median(oursTimes);
    timing.bare = bench::Median(bareTimes);
    timing.ratio = bench::Median(ratios);
    timing.ratioLow = timing.succeeded ? Quartile(ratios, 1) : 0;
    timing.ratioHigh = timing.succeeded ? Quartile(ratios, 3) : 0;
    return timing;
}

} // namespace picturesbench
