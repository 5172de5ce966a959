#pragma once
// SVG pictures for the preview, on librsvg, which runs in a process of its
// own (glintrove-svg, see SvgHelper.h): a document that makes librsvg abort,
// run on or take vast memory costs that process, never this one.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Whether the helper is there and loads librsvg, asked once for the process;
// false, with *why naming the Debian package to install, when it cannot.
bool SvgDecoderLoaded(std::string* why = nullptr);

// Decodes the first frame of the SVG in bytes into canvas (Begin with the
// size it is shown at). False when it is damaged, not an SVG, past the
// preview's budget (refused before anything is allocated for its pixels), the
// library cannot be loaded, or the helper fails, is killed or runs past its
// deadline.
bool DecodeSvg(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Its kind, shown size and frames; no value when they cannot be read.
std::optional<PictureFacts> ReadSvgFacts(std::span<const unsigned char> bytes);
