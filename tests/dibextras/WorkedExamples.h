#pragma once
// Resampling examples worked by hand: halfway cases going to even, rows
// blended before columns, a source column read only with weight 0, and an
// unchanged direction that still blends. One channel each, memory row 0 first.

#include <cstdint>
#include <string>
#include <vector>

struct WorkedExample {
    std::string name;
    std::int32_t sourceWidth, sourceHeight;
    std::vector<std::uint8_t> source;
    std::int32_t width, height;
    std::vector<std::uint8_t> expected;
};

inline const std::vector<WorkedExample>& WorkedExamples()
{
    static const std::vector<WorkedExample> examples = {
        {"TwoByTwoToFourByFour", 2, 2, {0, 100, 200, 255}, 4, 4,
         {0, 25, 50, 75, 50, 72, 94, 117, 100, 120, 139, 158, 150, 166, 183, 200}},
        {"RowsBeforeColumns", 2, 2, {0, 0, 2, 3}, 4, 4, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2}},
        {"SameHeightStillBlendsRows", 3, 2, {10, 20, 30, 50, 60, 70}, 2, 2, {10, 20, 30, 40}},
        {"SameWidthStillBlendsColumns", 2, 2, {0, 100, 0, 100}, 2, 3, {0, 50, 0, 50, 0, 50}},
    };
    return examples;
}
