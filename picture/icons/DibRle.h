#pragma once
// A bitmap's RLE8 or RLE4 stream, drawn as browsers draw it.

#include "DibReader.h"

namespace dib {

// Draws the RLE stream into canvas, begun (black) at format's width and
// height, from the bottom row up: encoded runs, end of line, end of bitmap,
// delta and absolute runs with their padding to a 16-bit word. Runs and
// deltas past the width are clipped to it, the stream stops at the last row,
// and what it leaves undrawn (skipped by a delta, or after a stream that ends
// early) stays black. False when format is not RLE or the canvas is not its
// size.
bool DrawRle(const DibFormat& format, const Palette& palette, Bytes stream, PictureCanvas& canvas);

} // namespace dib
