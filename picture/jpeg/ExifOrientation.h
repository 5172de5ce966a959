#pragma once
// A JPEG's EXIF orientation (IFD0 tag 0x0112) and where it puts each stored
// pixel: browsers show a photo turned as the camera says, so the preview
// does too, and the picture's size is the size it is shown at.

#include "PictureCanvas.h"

#include <cstdint>
#include <optional>
#include <span>

// Orientation values 1 to 8: 1 is as stored, 2 to 4 mirror or turn it half
// way, 5 to 8 also exchange width and height.
inline constexpr int OrientationAsStored = 1;

// True when the payload of an APP1 segment (after its length) is EXIF:
// "Exif\0\0" then a TIFF header.
bool IsExifPayload(std::span<const unsigned char> app1);

// The orientation an EXIF payload gives: no value when it is not EXIF;
// OrientationAsStored when its first directory has no usable orientation (a
// missing tag, another type or count, a value outside 1 to 8, an offset
// past the payload).
std::optional<int> ExifOrientationOf(std::span<const unsigned char> app1);

// True for the orientations that show the stored width as the height.
bool SwapsSides(int orientation);

// Writes stored row storedY (storedWidth pixels of blue, green, red) of a
// storedWidth x storedHeight picture where orientation shows it in canvas,
// which has the shown size.
void PlaceStoredRow(int orientation, const std::uint8_t* row, std::int32_t storedWidth, std::int32_t storedHeight,
                    std::int32_t storedY, PictureCanvas& canvas);
