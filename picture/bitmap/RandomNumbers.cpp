#include "RandomNumbers.h"

#include <bit>
#include <ctime>

namespace platform {

double SecondsSinceMidnight()
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return 0.0;
    tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr)
        return 0.0;
    // From the local clock's fields, so a day with a daylight-saving change
    // still counts from its own midnight as the wall clock shows it.
    const long whole = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    return static_cast<double>(whole) + static_cast<double>(now.tv_nsec) * 1e-9;
}

RandomNumbers::RandomNumbers(double seed)
{
    const auto bits = std::bit_cast<std::uint64_t>(seed);
    std::seed_seq sequence{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    engine_.seed(sequence);
}

RandomNumbers RandomNumbers::SeededFromTimeOfDay() { return RandomNumbers(SecondsSinceMidnight()); }

float RandomNumbers::Next()
{
    // The top 24 bits scaled by 2^-24: exact in a float and never 1, which
    // uniform_real_distribution<float> cannot promise.
    return static_cast<float>(engine_() >> 8) * 0x1p-24f;
}

} // namespace platform
