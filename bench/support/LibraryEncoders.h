#pragma once
// The bench's pictures of the kinds a library writes: JPEG through libjpeg's
// compressor, GIF through giflib, WebP through libwebp and AVIF through
// libavif (or avifenc when the library here cannot encode). Each returns the
// whole file's bytes, empty on failure.

#include "PhotoPixels.h"

#include <string>
#include <vector>

namespace picturesbench {

using Bytes = std::vector<unsigned char>;

// 4:2:0 at the given quality; progressive: libjpeg's usual ten scans.
Bytes EncodeJpeg(const Photo& photo, int quality, bool progressive);

// On a 256-colour palette (3-3-2 bits), ordered-dithered as a photo saved as
// GIF is. More than one frame: an animation looping for ever, a tenth of a
// second a frame, each frame the whole picture dithered a step further on.
Bytes EncodeGif(const Photo& photo, int frames = 1);

// Lossy at the given quality, or lossless; no alpha.
Bytes EncodeWebp(const Photo& photo, float quality, bool lossless);

// 8-bit 4:2:0, no alpha. In this process when libavif has an encoder, else
// through avifenc on a PNG written in folder; *how says which, or why there
// is no AVIF.
Bytes EncodeAvif(const Photo& photo, const std::string& folder, std::string* how);

} // namespace picturesbench
