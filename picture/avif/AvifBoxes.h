#pragma once
// A look of our own at an AVIF's boxes before libavif parses them: how many
// items its meta box declares. libavif looks every item up by a walk of all of
// them (its parse slows with the square of their number) and gives each cell
// of a grid an AV1 decoder of its own (some hundreds of kilobytes each,
// whatever the cell's size), so a file of tens of thousands of tiny items
// costs seconds and gigabytes while its pixels fit any budget.

#include <cstdint>
#include <span>

// The most entries an AVIF's item boxes may hold: of its item information
// (iinf), locations (iloc) and property associations (ipma), each, and twice
// as many item references (iref: a grid's cells, and an alpha grid's). 256
// cells of colour and 256 of alpha: a grid within the preview's budget has
// cells of some 590 x 590 pixels or more.
inline constexpr std::uint32_t MaxAvifItems = 512;

// True when every meta box at the top level of bytes declares at most
// MaxAvifItems items in each of its item boxes (see above). False as well when
// a box's size runs past its parent's end or below its own header: libavif
// would not read such a file either.
bool AvifItemsWithinLimits(std::span<const unsigned char> bytes);
