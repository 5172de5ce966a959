#pragma once
// A picture box with a persistent image (AutoRedraw on, no border), usable
// without a window: the preview paints into its device context, and the
// window's widget, or the command-line tool, only shows or saves the image.
// The image is 24-bit blue-green-red, rows top-down, each padded to a
// multiple of 4 bytes: a BMP file's row layout, in the other row order.

#include "DrawingSurface.h"

#include <cstdint>
#include <functional>

namespace platform {

enum ScaleModeConstants : std::int16_t {
    vbUser = 0,
    vbTwips = 1,
    vbPoints = 2,
    vbPixels = 3,
};

inline constexpr int TwipsPerPixel = 15;

struct RgbColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const RgbColour&) const = default;
};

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
    // Both sides at once, in twips: one new image of the final size, never
    // an intermediate one of the new width and the old height (which may be
    // far larger than either). False, box unchanged, when no image of that
    // size can be made.
    bool SetSize(std::int32_t widthTwips, std::int32_t heightTwips);
    std::int32_t WidthPixels() const { return widthPixels_; }
    std::int32_t HeightPixels() const { return heightPixels_; }

    RgbColour BackColor() const { return backColor_; }
    void SetBackColor(RgbColour colour) { backColor_ = colour; }

    // Clears the persistent image to the background colour.
    void Cls();
    // Clears all of the persistent image but the rectangle of the given size
    // at its top-left corner, which the caller is about to cover with a
    // picture through hDC(): no pixel is written twice.
    void ClsAround(std::int32_t coveredWidth, std::int32_t coveredHeight);
    // Shows a picture: the box takes its size (AutoSize) and its pixels,
    // given as 0xAARRGGBB words in the machine's byte order, rows top-down,
    // `stride` bytes apart. Transparent parts show the background colour.
    // False, box unchanged, when the box cannot take that size.
    bool SetPicture(std::int32_t width, std::int32_t height, const std::uint8_t* argb, std::int64_t stride);
    // Device context of the persistent image, for BitBlt. The handle stays
    // the same for the box's life, but ask for it again after a size change:
    // the new image is cleared then, not before.
    HDC hDC();
    // Tells whoever shows the box that the image changed.
    void Refresh();

    // The persistent image as it stands: its bitmap (0 when the box has no
    // pixels), and its rows (nullptr then) with their length in bytes.
    HBITMAP Bitmap() const;
    const std::uint8_t* Bits() const;
    std::int64_t Stride() const { return stride_; }

    // Called by Refresh() and by size changes; the window's widget sets it.
    std::function<void()> onChanged;

private:
    // Gives the box a new size, cleared to the background colour. False, with
    // the old size and image kept, when no image of that size can be made.
    bool Resize(std::int32_t widthPixels, std::int32_t heightPixels);
    bool EnsureDC();
    // Fills the image but its top-left left x top rectangle with the colour.
    void Fill(std::int32_t left, std::int32_t top, RgbColour colour) const;
    // Makes a pending clear happen: before anyone sees or draws on the pixels.
    void Settle() const;

    std::int16_t scaleMode_ = vbTwips;
    RgbColour backColor_{255, 255, 255};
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
    // A new or cleared image is filled with the background colour only when
    // its pixels are next used, so that a preview, which resizes the box
    // and then covers all of it, fills nothing. The colour is the one
    // of the time of the clear.
    mutable bool clearPending_ = false;
    RgbColour pendingColour_;
};

} // namespace platform
