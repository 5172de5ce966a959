#pragma once
// The start of a Brotli body from its first meta-block's header, its prefix
// codes and its first command (see StartVerdict.h).

#include "StartVerdict.h"

#include <span>

namespace BrotliStart {

// Whether the body whose first bytes are head can decode to something that
// starts with the byte first. An uncompressed meta-block shows its first byte;
// a compressed one is read up to its first command, and when that command
// inserts literals, the first of them is decoded with the code the format
// chooses for the stream's first byte. A first command that only copies (from
// the built-in dictionary, as nothing precedes it) is left to the decoder.
StartVerdict CompareFirst(std::span<const unsigned char> head, unsigned char first);

} // namespace BrotliStart
