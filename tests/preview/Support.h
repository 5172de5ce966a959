#pragma once
// Shared pieces of the preview tests: raw PNG building blocks for files that
// libpng's writer would refuse to make, and counts of what a process holds
// open.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace previewtest {

using Bytes = std::vector<unsigned char>;

Bytes Signature();
// One chunk: length, type, data and CRC.
Bytes Chunk(const char (&type)[5], const Bytes& data);
Bytes Ihdr(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace = 0);
// A zlib stream of `data` followed by `zeros` zero bytes, deflated in pieces
// so that a stream of gigabytes needs no buffer of that size.
Bytes Deflate(const Bytes& data, std::uint64_t zeros = 0);
Bytes Concat(std::initializer_list<Bytes> parts);

// An 8-bit RGB image of width x height whose rows are all filtered with
// "none" and whose pixels are (x, y, x ^ y) as red, green, blue, with
// `extraZeros` bytes of surplus data after the image in the same stream.
Bytes RawRgbPng(std::uint32_t width, std::uint32_t height, std::uint64_t extraZeros = 0);

// File descriptors this process holds open.
int OpenFileCount();

} // namespace previewtest
