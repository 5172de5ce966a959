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
    std::int32_t WidthPixels() const { return image_.width(); }
    std::int32_t HeightPixels() const { return image_.height(); }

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
    void Resize(std::int32_t widthPixels, std::int32_t heightPixels);

    std::int16_t scaleMode_ = vbTwips;
    QColor backColor_ = QColor(255, 255, 255);
    QImage image_;       // the persistent image
    HDC hdc_ = 0;        // memory DC over the image's bitmap, made on demand
    HBITMAP bitmap_ = 0;
    HGDIOBJ oldObject_ = 0;
};

} // namespace platform
