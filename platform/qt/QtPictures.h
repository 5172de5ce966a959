#pragma once
// Pictures between Qt and the drawing surface: what the window shows of a
// picture box, pictures made from QImages and image files, and the clipboard
// service's copies.

#include "DrawingSurface.h"
#include "PictureBox.h"

#include <QColor>
#include <QImage>

#include <filesystem>

namespace platform {

// A copy of a bitmap's pixels (RGB32); a null image for a bad handle.
QImage ImageOfBitmap(HBITMAP bitmap);
// A new compatible bitmap holding the image's pixels (0 for a null image).
HBITMAP CreateBitmapFromImage(const QImage& image);
// A new compatible bitmap holding the picture of an image file, in any
// format Qt reads; 0 when it cannot be read.
HBITMAP CreateBitmapFromFile(const std::filesystem::path& path);

// The box's persistent image as it stands (RGB32); null for a box of no pixels.
QImage ImageOfBox(const PictureBox& box);
// Shows a picture in the box: it takes the picture's size and pixels, and
// transparent parts show the box's background colour. A null picture clears
// the box.
void SetBoxPicture(PictureBox& box, const QImage& picture);

inline QColor ToQColor(RgbColour colour) { return QColor(colour.red, colour.green, colour.blue); }
inline RgbColour ToRgbColour(const QColor& colour)
{
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

} // namespace platform
