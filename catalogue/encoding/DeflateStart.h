#pragma once
// The start of a deflate body (raw, zlib- or gzip-wrapped) from its first
// block's header and leading codes (see StartVerdict.h).

#include "StartVerdict.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace DeflateStart {

// How a deflate body is wrapped, told from its first two bytes: a gzip
// header, a zlib header (method 8, a window of at most 32 KiB, a valid check),
// or none, since servers mix "deflate" and raw deflate up.
enum class Wrapper { Gzip, Zlib, Raw };
Wrapper WrapperOf(std::span<const unsigned char> head);

// The bytes that decoding the body whose first bytes are head certainly
// starts with: its first block's output (stored bytes, or literals and the
// copies among them), up to maxBytes of them, as far as head holds them. No value when the start cannot be read (a preset dictionary, a
// damaged header, a reserved block type).
std::optional<std::vector<unsigned char>> KnownStart(std::span<const unsigned char> head, std::size_t maxBytes);

// Whether the body whose first bytes are head can decode to something that
// starts with prefix: its known start, up to prefix.size() bytes, compared.
StartVerdict Compare(std::span<const unsigned char> head, std::span<const unsigned char> prefix);

} // namespace DeflateStart
