#pragma once
// The references of bench_pictures: each kind's library decoding the same
// bytes in this process into a plain buffer, with nothing around it, as a
// program calling the library directly would:
//  - JPEG: libjpeg-turbo, JCS_EXT_BGR scanlines into one buffer;
//  - GIF: giflib's DGifSlurp, then the first frame through its colour table
//    into a BGR buffer (the least any viewer does to show it);
//  - WebP: WebPDecodeBGR;
//  - AVIF: avifDecoderReadMemory, then avifImageYUVToRGB to 8-bit BGR;
//  - SVG: librsvg rendering the document on a cairo image surface;
//  - ICO, BMP (read by code of ours): gdk-pixbuf's loader of the type.

#include "PictureKind.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace picturesbench {

// A decoded picture as its library gives it: rows from the top, each pixel
// blue first (or red first), at 3 or 4 bytes.
struct BarePicture {
    int width = 0;
    int height = 0;
    const std::uint8_t* pixels = nullptr;  // null when the decode failed
    std::size_t stride = 0;
    int bytesPerPixel = 3;
    bool redFirst = false;
    std::shared_ptr<void> owner;  // what holds the pixels, released as its library releases it
};

// What the reference of kind is, as the tables name it.
const char* BareName(PictureKind kind);

// Decodes bytes with kind's library; pixels is null on failure.
BarePicture BareDecode(PictureKind kind, std::span<const unsigned char> bytes);

} // namespace picturesbench
