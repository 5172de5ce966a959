#pragma once
// ICO pictures for the preview (icons), read by a reader of our own: the largest image, a PNG through the PNG preview.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Decodes the first frame of the ICO in bytes into canvas (Begin with the
// size it is shown at). False when it is damaged, not a ICO, or past the
// preview's budget (refused before anything is allocated for its pixels).
bool DecodeIco(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Its kind, shown size and frames, from its headers; no value when they
// cannot be read.
std::optional<PictureFacts> ReadIcoFacts(std::span<const unsigned char> bytes);
