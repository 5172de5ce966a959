#pragma once
// Bodies compressed the way web servers send them, for the decoding tests and
// the fuzzing seeds: gzip, zlib-wrapped and raw deflate, Brotli and zstd.

#include <cstdint>
#include <span>
#include <vector>

namespace contentencoder {

enum class Wrapping { Gzip, Zlib, RawDeflate, Brotli, Zstd };

// The bytes compressed in one stream of that wrapping (zstd with a content
// checksum, as its command-line tool writes it). Throws std::runtime_error
// when the library fails.
std::vector<unsigned char> Encode(Wrapping wrapping, std::span<const unsigned char> bytes);

// A complete, valid stream of `mebibytes` MiB of zeros, made in milliseconds
// whatever its decoded size: each MiB is flushed to a byte boundary, after
// which the compressor writes the same bytes for every further MiB, so those
// are repeated rather than compressed again. The gzip and zlib checksums are
// computed for the whole; the zstd frame carries no checksum.
std::vector<unsigned char> Zeros(Wrapping wrapping, std::uint32_t mebibytes);

} // namespace contentencoder
