#pragma once
// The device-independent bitmap that a BMP file and an icon's bitmap images
// share: its info header, colour table and uncompressed rows, read with every
// offset checked against the bytes given. Every refusal says why.

#include "ByteOrder.h"
#include "PictureCanvas.h"
#include "Refusal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dib {

using Bytes = std::span<const unsigned char>;

using platform::Le16;
using platform::Le32;

enum class Compression { None, Rle8, Rle4, Bitfields };

// What the info header says of the bitmap, once checked.
struct DibFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;  // rows, always positive
    bool topDown = false;     // rows stored from the top (a negative height in the header)
    std::uint16_t bitCount = 0;  // 1, 4, 8, 16, 24 or 32
    Compression compression = Compression::None;
    // Red, green, blue and alpha of a 16- or 32-bit pixel: the header's
    // bit fields, or the defaults (5-5-5, or blue-green-red-unused bytes).
    // Each is one run of bits, none overlaps another.
    std::array<std::uint32_t, 4> masks{};
    std::size_t headerBytes = 0;        // the info header and any masks after it: where the colour table starts
    std::size_t paletteEntryBytes = 4;  // 3 after a 12-byte (OS/2 1.x) header
    std::uint32_t paletteEntries = 0;   // 1 to 2^bitCount at 8 bits or fewer, 0 above
};

// Reads the info header at the start of info, which holds at most the bytes
// the bitmap may use. False, with the reason, for a header or a format that
// is not read: an unknown header size, a width or height of 0 or less (a
// negative height is a top-down bitmap, but -2^31 has no row count), planes
// other than 1, a bit count or compression that is not read (JPEG and PNG
// inside a bitmap among them), RLE with the wrong bit count or stored
// top-down, bit fields that are not runs of bits or that overlap.
bool ReadDibFormat(Bytes info, DibFormat& format, std::string* why);

// Bytes the colour table takes.
std::uint64_t PaletteBytes(const DibFormat& format);
// Bytes of one stored row, padded to 4.
std::uint64_t RowStride(const DibFormat& format);
// Bytes the uncompressed rows take up to the last pixel of the last row:
// some writers leave out that row's padding, and it is never read.
std::uint64_t PixelBytes(const DibFormat& format);

// The colour table as blue, green, red; indices past its entries are black,
// as browsers show them.
struct Palette {
    std::array<std::array<std::uint8_t, 3>, 256> colours{};
};
// Reads format.paletteEntries entries from table, which holds
// PaletteBytes(format) bytes (fewer: the missing entries stay black).
Palette ReadPalette(const DibFormat& format, Bytes table);

// Draws the uncompressed (or bit-field) rows of pixels into canvas, begun at
// format's width and height. False when pixels holds fewer than
// PixelBytes(format) or the canvas is not that size.
bool DrawRows(const DibFormat& format, const Palette& palette, Bytes pixels, PictureCanvas& canvas);

} // namespace dib
