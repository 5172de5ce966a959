#pragma once
// The start of a zstd body from its frame header, first block header and, for
// a compressed block, the literals' prefix code (see StartVerdict.h).

#include "StartVerdict.h"

#include <span>

namespace ZstdStart {

// Whether the body whose first bytes are head can decode to something that
// starts with the byte first. A raw or RLE block, or raw or RLE literals,
// show the first byte itself. For Huffman-coded literals it is enough that
// the code has no symbol for it: the first byte of a frame is always a
// literal, since there is nothing yet for a match to copy.
StartVerdict CompareFirst(std::span<const unsigned char> head, unsigned char first);

} // namespace ZstdStart
