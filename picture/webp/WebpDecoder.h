#pragma once
// WebP pictures for the preview, on libwebp, loaded the first time a WebP is decoded.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <optional>
#include <span>
#include <string>

// Loads libwebp and its demuxer once for the process; false, with *why
// naming the Debian package to install, when either cannot be loaded.
bool WebpDecoderLoaded(std::string* why = nullptr);

// Decodes the first frame of the WebP in bytes into canvas (Begin with the
// size it is shown at). False when it is damaged, not a WebP, past the
// preview's budget (refused before anything is allocated for its pixels), or
// the library cannot be loaded.
bool DecodeWebp(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Its kind, shown size and frames, from its headers; no value when they
// cannot be read.
std::optional<PictureFacts> ReadWebpFacts(std::span<const unsigned char> bytes);
