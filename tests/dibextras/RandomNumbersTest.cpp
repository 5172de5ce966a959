// The platform's random numbers: draws in [0, 1), repeatable from a seed.

#include "RandomNumbers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<float> Draws(platform::RandomNumbers generator, int count)
{
    std::vector<float> draws;
    for (int i = 0; i < count; ++i)
        draws.push_back(generator.Next());
    return draws;
}

TEST(RandomNumbers, DrawsLieInUnitIntervalAndSpreadOverIt)
{
    platform::RandomNumbers generator(43210.125);
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 100000; ++i) {
        const float draw = generator.Next();
        ASSERT_GE(draw, 0.0f);
        ASSERT_LT(draw, 1.0f);
        low = std::min(low, draw);
        high = std::max(high, draw);
    }
    EXPECT_LT(low, 0.001f);
    EXPECT_GT(high, 0.999f);
}

TEST(RandomNumbers, SeedDecidesTheSequence)
{
    EXPECT_EQ(Draws(platform::RandomNumbers(3600.5), 50), Draws(platform::RandomNumbers(3600.5), 50));
    // Seeds a fraction of a second apart, as two calls moments apart get.
    EXPECT_NE(Draws(platform::RandomNumbers(3600.5), 50), Draws(platform::RandomNumbers(3600.515625), 50));
}

TEST(RandomNumbers, TimeOfDayIsWithinOneDay)
{
    const double seconds = platform::SecondsSinceMidnight();
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 86401.0); // a leap second may show as 60
}

} // namespace
