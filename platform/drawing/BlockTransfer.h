#pragma once
// Moving pixels: between two device contexts (BitBlt), and between a bitmap
// and the 32-bit pictures of the places that show or take them (the window
// system's bridges in platform/qt, the clipboard).

#include "SurfaceTypes.h"

#include <cstdint>

namespace platform {

bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC source,
            std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop);

// Pixels there are 32-bit 0xFFRRGGBB words in the machine's byte order, rows
// top-down, `stride` bytes apart.
// Copies a bitmap's pixels into dest, which holds its height (GetObjectA)
// rows of its width in words. False for a bad handle.
bool CopyBitmapToRgb32(HBITMAP bitmap, std::uint8_t* dest, std::int64_t stride);
// A new compatible bitmap holding such pixels (the top byte is not looked
// at); 0 for a size that is not positive or too large.
HBITMAP CreateBitmapFromRgb32(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                              std::int64_t stride);

} // namespace platform
