#pragma once
// The bench's pictures of the kinds written here by hand: SVG as text, BMP
// and ICO byte by byte.

#include "PhotoPixels.h"

#include <vector>

namespace picturesbench {

using Bytes = std::vector<unsigned char>;

// A width x height drawing that looks like a photo as SVG can: a shaded
// ground under `shapes` overlapping ellipses, rounded rectangles and curved
// blobs, each with a gradient of its own and some translucency
// (fill-opacity, as drawings made from photos use).
Bytes MakeSvg(int width, int height, int shapes);

// A 24-bit bottom-up BMP (BITMAPINFOHEADER), as a camera or paint program
// saves one.
Bytes MakeBmp(const Photo& photo);

// An icon of one 32-bit image with alpha (the photo's round emoticon) and
// an empty AND mask, as icons have been written since Windows XP. At most
// 256 x 256, the largest an icon's directory names.
Bytes MakeIco(const Photo& photo);

} // namespace picturesbench
