#pragma once
// Chromium keeps times as microseconds since 1601-01-01 UTC (the Windows
// epoch); the program uses microseconds since 1970.

#include <cstdint>
#include <limits>

inline constexpr std::int64_t kChromiumEpochToUnixMicros = 11'644'473'600'000'000;

// Microseconds since 1970 of a Chromium time; 0 (unknown) for Chromium's null
// time 0 and for a value too small to convert without overflow.
constexpr std::int64_t ChromiumTimeToUnixMicros(std::int64_t chromiumMicros)
{
    if (chromiumMicros == 0 ||
        chromiumMicros < std::numeric_limits<std::int64_t>::min() + kChromiumEpochToUnixMicros)
        return 0;
    return chromiumMicros - kChromiumEpochToUnixMicros;
}
