#pragma once
// JPEG pictures for the preview, on libjpeg-turbo, loaded the first time a JPEG is decoded.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Loads the decoder's library once for the process; false, with *why naming
// the Debian package to install, when it cannot be loaded.
bool JpegDecoderLoaded(std::string* why = nullptr);

// Decodes the first frame of the JPEG in bytes into canvas (Begin with the
// size it is shown at). False when it is damaged, not a JPEG, past the
// preview's budget (refused before anything is allocated for its pixels), or
// the library cannot be loaded.
bool DecodeJpeg(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// The same at the smallest of libjpeg-turbo's scales (1/8, 2/8 ... 8/8)
// whose size as shown is still at least minWidth x minHeight: the whole
// picture when no smaller one is. The canvas takes the scaled size; the
// refusals are those of DecodeJpeg, on the picture's own size.
bool DecodeJpegScaled(std::span<const unsigned char> bytes, PictureCanvas& canvas, std::int32_t minWidth,
                      std::int32_t minHeight);

// Its kind, shown size and frames, from its headers; no value when they
// cannot be read.
std::optional<PictureFacts> ReadJpegFacts(std::span<const unsigned char> bytes);
