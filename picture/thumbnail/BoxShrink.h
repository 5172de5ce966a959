#pragma once
// Halving a bitmap by averaging each 2 x 2 block: the step that takes a
// decoded picture down towards its thumbnail before the bilinear resample,
// which alone would skip most of a large picture's pixels and alias.

#include "cDIBSection.h"

#include <cstdint>
#include <memory>

// The side a halving makes of side: an odd last row or column is a block of
// its own.
std::int32_t HalvedSide(std::int32_t side);

// A new bitmap of HalvedSide(width) x HalvedSide(height) whose every pixel is
// the rounded mean of its block of source (2 x 2, or 2 x 1, 1 x 2, 1 x 1 at
// an odd last column or row), in one pass over source; nullptr when source
// has no pixel memory or the new bitmap cannot be had.
std::unique_ptr<cDIBSection> HalveByAveraging(const cDIBSection& source);
