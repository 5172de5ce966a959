#pragma once
// AVIF pictures for the preview, on libavif, loaded the first time an AVIF is decoded.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Loads the decoder's library once for the process; false, with *why naming
// the Debian package to install, when it cannot be loaded.
bool AvifDecoderLoaded(std::string* why = nullptr);

// Decodes the first frame of the AVIF in bytes into canvas (Begin with the
// size it is shown at). False when it is damaged, not an AVIF, past the
// preview's budget (refused before anything is allocated for its pixels), or
// the library cannot be loaded.
bool DecodeAvif(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Its kind, shown size and frames, from its headers; no value when they
// cannot be read.
std::optional<PictureFacts> ReadAvifFacts(std::span<const unsigned char> bytes);
