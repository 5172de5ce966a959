#pragma once
// A picture box with a persistent image (AutoRedraw on, no border), usable
// without a window: the preview paints into its device context, and the
// window's widget, or the command-line tool, only shows or saves the image.

#include "DrawingSurface.h"

#include <cstdint>
#include <functional>

#include <QColor>
#include <QImage>

namespace platform {

enum ScaleModeConstants : std::int16_t {
    vbUser = 0,
    vbTwips = 1,
    vbPoints = 2,
    vbPixels = 3,
};

inline constexpr int TwipsPerPixel = 15;

class PictureBox {
public:
    // A box of the given size in pixels, cleared to its background colour.
    explicit PictureBox(std::int32_t widthPixels = 96, std::int32_t heightPixels = 96);
    ~PictureBox();
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;

    // Twips unless changed.
    std::int16_t ScaleMode() const { return scaleMode_; }
    void SetScaleMode(std::int16_t mode) { scaleMode_ = mode; }
    // Converts a length between scale units (vbTwips, vbPixels, vbPoints).
    double ScaleX(double value, std::int16_t fromScale, std::int16_t toScale) const;
    double ScaleY(double value, std::int16_t fromScale, std::int16_t toScale) const;

    // Size in twips, as the original measured the box on its form.
    std::int32_t Width() const;
    std::int32_t Height() const;
    void SetWidth(std::int32_t twips);
    void SetHeight(std::int32_t twips);
    std::int32_t WidthPixels() const { return widthPixels_; }
    std::int32_t HeightPixels() const { return heightPixels_; }

    QColor BackColor() const { return backColor_; }
    void SetBackColor(QColor color) { backColor_ = color; }

    // Clears the persistent image to the background colour.
    void Cls();
    // Shows a picture: the box takes its size (AutoSize) and its pixels.
    void SetPicture(const QImage& picture);
    // Device context of the persistent image, for BitBlt.
    HDC hDC();
    // Tells whoever shows the box that the image changed.
    void Refresh();

    // The persistent image as it stands (RGB32).
    QImage Image() const;

    // Called by Refresh() and by size changes; the window's widget sets it.
    std::function<void()> onChanged;

private:
    // Gives the box a new size, cleared to the background colour. False, with
    // the old size and image kept, when no image of that size can be made.
    bool Resize(std::int32_t widthPixels, std::int32_t heightPixels);
    bool EnsureDC();

    std::int16_t scaleMode_ = vbTwips;
    QColor backColor_ = QColor(255, 255, 255);
    std::int32_t widthPixels_ = 0;
    std::int32_t heightPixels_ = 0;
    // The persistent image is a top-down 24-bit DIB section selected into
    // the box's own memory DC, so a DIB painted into hDC() moves row by row
    // with block copies. A box of no pixels has no bitmap.
    HDC hdc_ = 0;
    HBITMAP bitmap_ = 0;
    HGDIOBJ oldObject_ = 0; // the DC's default bitmap, put back before bitmap_ goes
    std::uint8_t* bits_ = nullptr;
    std::int64_t stride_ = 0;
};

} // namespace platform
