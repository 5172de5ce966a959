#pragma once
// BMP pictures for the preview, read by a reader of our own: every offset checked against the size.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Decodes the first frame of the BMP in bytes into canvas (Begin with the
// size it is shown at). False when it is damaged, not a BMP, or past the
// preview's budget (refused before anything is allocated for its pixels).
bool DecodeBmp(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Its kind, shown size and frames, from its headers; no value when they
// cannot be read.
std::optional<PictureFacts> ReadBmpFacts(std::span<const unsigned char> bytes);
