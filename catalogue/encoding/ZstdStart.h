#pragma once
// The start of a zstd body from its frame header, first block header and, for
// a compressed block, the literals' prefix code (see StartVerdict.h).

#include "StartVerdict.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace ZstdStart {

// A skippable frame: a magic number from 0x184D2A50 to 0x184D2A5F, a 32-bit
// little-endian size, then that many bytes every decoder passes over. A body
// may open with a few (metadata); more of them, or more bytes in them, than
// these bounds is taken for damage rather than read through.
inline constexpr std::size_t SkippableHeaderBytes = 8;
inline constexpr int MaxSkippableFrames = 16;
inline constexpr std::uint64_t MaxSkippedBytes = std::uint64_t{1} << 20;

bool IsSkippableMagic(std::uint32_t magic);

// Whether the body whose first bytes are head can decode to something that
// starts with the byte first. A raw or RLE block, or raw or RLE literals,
// show the first byte itself. For Huffman-coded literals it is enough that
// the code has no symbol for it: the first byte of a frame is always a
// literal, since there is nothing yet for a match to copy. Skippable frames
// before the first frame are passed over, as the decoder passes over them.
StartVerdict CompareFirst(std::span<const unsigned char> head, unsigned char first);

// The same for any of several first bytes, the block read once.
StartVerdict CompareFirstAny(std::span<const unsigned char> head, std::span<const unsigned char> firsts);

} // namespace ZstdStart
