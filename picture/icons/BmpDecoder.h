#pragma once
// BMP pictures for the preview, read by a reader of our own: every offset checked against the size.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Decodes the BMP in bytes ("BM", then an info header of 12, 16, 40, 52, 56,
// 64, 108 or 124 bytes) into canvas (Begin with its width and row count):
// 1, 4 and 8 bits through the colour table (an index past it is black), 16
// and 32 bits by their bit fields or the defaults, 24 bits, RLE8 and RLE4,
// stored bottom-up or top-down; alpha is dropped. False when it is damaged,
// not a BMP, in a format not read (JPEG or PNG inside among them), or past
// the preview's budget, all refused before anything is allocated for its
// pixels. An uncompressed BMP whose rows run past the end of the file is
// refused, not shown in part; an RLE stream that ends early is shown as far
// as it goes, the rest black.
bool DecodeBmp(std::span<const unsigned char> bytes, PictureCanvas& canvas);
// The same, with the reason for a refusal in *why.
bool DecodeBmp(std::span<const unsigned char> bytes, PictureCanvas& canvas, std::string* why);

// Its kind, width, row count and 1 frame, from the headers; no value when
// DecodeBmp would refuse them or the rows they need are not in bytes (the
// preview's budget aside).
std::optional<PictureFacts> ReadBmpFacts(std::span<const unsigned char> bytes);
