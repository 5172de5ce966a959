#pragma once
// The pictures of the sample cache, drawn in code so that each PNG kind the
// search must find (colour types, bit depths, transparency, interlacing) has
// one recognisable example.

#include "PngFixture.h"

namespace sampleprefix {

// A sunset over the sea, 8-bit RGB.
pngfixture::Image Sunset();
// A 19 x 19 emoticon with a soft transparent edge, 8-bit RGBA.
pngfixture::Image Smiley(bool wink);
// Rainbow stripes in a frame, a 4-bit palette image.
pngfixture::Image Stripes();
// Rings spreading on still water, 16-bit grey.
pngfixture::Image Ripple();
// A colour wheel on a transparent ground, 8-bit RGBA, interlaced.
pngfixture::Image Wheel();

} // namespace sampleprefix
