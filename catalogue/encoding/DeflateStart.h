#pragma once
// The start of a deflate body (raw, zlib- or gzip-wrapped) from its first
// block's header and leading codes (see StartVerdict.h).

#include "StartVerdict.h"

#include <span>

namespace DeflateStart {

// How a deflate body is wrapped, told from its first two bytes: a gzip
// header, a zlib header (method 8, a window of at most 32 KiB, a valid check),
// or none, since servers mix "deflate" and raw deflate up.
enum class Wrapper { Gzip, Zlib, Raw };
Wrapper WrapperOf(std::span<const unsigned char> head);

// Whether the body whose first bytes are head can decode to something that
// starts with prefix: the first block's leading literals are decoded, up to
// prefix.size() of them, and compared.
StartVerdict Compare(std::span<const unsigned char> head, std::span<const unsigned char> prefix);

} // namespace DeflateStart
