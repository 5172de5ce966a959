#pragma once
// Window places and sizes are designed in twips; the screen has 15 to a pixel.

#include "PictureBox.h"

#include <QRect>

namespace ui {

constexpr int Pixels(int twips) { return twips / platform::TwipsPerPixel; }

constexpr QRect TwipsRect(int left, int top, int width, int height)
{
    return {Pixels(left), Pixels(top), Pixels(width), Pixels(height)};
}

} // namespace ui
