#pragma once
// Telling a picture's kind by its content: how its first bytes start,
// whatever its name, address or Content-Type says.

#include "PictureKind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The most first bytes any rule looks at: an SVG's first element must start
// within them, and an icon's directory (255 images at most) lies within them.
inline constexpr std::size_t PictureSniffBytes = 4096;

// The eight bytes every PNG file starts with.
inline constexpr std::string_view PngSignature("\x89PNG\r\n\x1a\n", 8);

// How many first bytes the rules of kinds need: 8 for PNG alone, as the
// search has always read.
std::size_t SniffBytesFor(PictureKinds kinds);

// The kind among kinds whose rule the body meets, told from start (its first
// bytes, as many as SniffBytesFor(kinds) or the whole body when shorter) and
// totalBytes (the whole body's size, for the rules that check offsets
// against it); no value when it meets none:
// - PNG: the eight-byte signature;
// - JPEG: FF D8 FF;
// - GIF: "GIF87a" or "GIF89a";
// - WebP: "RIFF", a size, "WEBP", then a "VP8 ", "VP8L" or "VP8X" chunk;
// - AVIF: a first box "ftyp" of 16 to 4096 bytes, within the body, whose
//   major or compatible brands include "avif" or "avis";
// - SVG: UTF-8 text, with or without a byte-order mark, whose first element
//   after any XML declaration, comments, processing instructions, DOCTYPE
//   and white space is "svg", its name ending within the first 4096 bytes;
// - ICO: reserved 0, type 1, 1 to 255 images, each image's data (non-empty)
//   after the directory and within the body;
// - BMP: "BM", an info header of a known size (12, 16, 40, 52, 56, 64, 108 or
//   124 bytes) within the body, pixels starting after it and within the body.
std::optional<PictureKind> PictureKindOf(std::span<const unsigned char> start, std::uint64_t totalBytes,
                                         PictureKinds kinds = PictureKinds::All());

// False when no body that starts with known (the first bytes of a body,
// however few) can be a picture of kinds: its bytes differ from every fixed
// start, and the SVG rule already tells it is no SVG (a first element other
// than svg, or text). Exact in that direction only.
bool CouldStartAs(PictureKinds kinds, std::span<const unsigned char> known);

// Byte strings one of which starts every picture of kinds (an SVG's possible
// first bytes among them), so that a body shown to start otherwise is none of
// them.
std::vector<std::string_view> LeadingBytesOf(PictureKinds kinds);
