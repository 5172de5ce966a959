#pragma once
// The run-time library's pseudo-random numbers: uniform draws of at least 0
// and below 1, from a generator seeded with the time of day.

#include <cstdint>
#include <random>

namespace platform {

// Seconds since local midnight, with fractions (the original's Timer).
double SecondsSinceMidnight();

class RandomNumbers {
public:
    // The same seed gives the same draws.
    explicit RandomNumbers(double seed);
    // Seeded from SecondsSinceMidnight().
    static RandomNumbers SeededFromTimeOfDay();

    // A draw in [0, 1): one of the 2^24 evenly spaced floats there.
    float Next();

private:
    std::mt19937 engine_;
};

} // namespace platform
