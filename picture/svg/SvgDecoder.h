#pragma once
// SVG pictures for the preview, on librsvg, loaded the first time an SVG is decoded.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Loads the decoder's library once for the process; false, with *why naming
// the Debian package to install, when it cannot be loaded.
bool SvgDecoderLoaded(std::string* why = nullptr);

// Decodes the first frame of the SVG in bytes into canvas (Begin with the
// size it is shown at). False when it is damaged, not an SVG, past the
// preview's budget (refused before anything is allocated for its pixels), or
// the library cannot be loaded.
bool DecodeSvg(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Its kind, shown size and frames, from its headers; no value when they
// cannot be read.
std::optional<PictureFacts> ReadSvgFacts(std::span<const unsigned char> bytes);
