#pragma once
// Where a decoder puts a picture for the preview: a 24-bit bitmap of the
// picture's size, written row by row from the top. Samples are blue, green,
// red at 8 bits; alpha is dropped, as the PNG preview drops it (a pixel shows
// its own colour however transparent it is), and what a picture leaves
// uncovered (a GIF's or WebP's canvas outside its first frame, an icon's
// masked pixels) stays black.

#include "cDIBSection.h"

#include <cstdint>
#include <memory>

namespace platform {
class PictureBox;
}

// The largest picture the preview shows: its 24-bit bitmap (rows padded to 4
// bytes) may take this many bytes. Larger headers are refused before any
// pixel is decoded, whatever the kind.
inline constexpr std::int64_t MaxPreviewBitmapBytes = std::int64_t{256} * 1024 * 1024;

// True when a width x height picture's 24-bit bitmap stays within the budget
// (both sides at least 1).
bool FitsPreviewBudget(std::uint64_t width, std::uint64_t height);

class PictureCanvas {
public:
    // Makes the width x height bitmap, every pixel black; false when the size
    // is past the budget or the memory cannot be had. Once per decode, before
    // any row is written.
    bool Begin(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    // Row y counted from the top (0 <= y < Height()): Width() pixels of blue,
    // green, red; null before Begin or outside the picture.
    std::uint8_t* Row(std::int32_t y);

    // The bitmap, for showing; null before a successful Begin.
    cDIBSection* Bitmap() { return bitmap_.get(); }
    std::unique_ptr<cDIBSection> TakeBitmap() { return std::move(bitmap_); }

    // Gives the box the picture's size and paints the picture at its
    // top-left corner, one screen pixel per picture pixel; false (nothing
    // shown) before a successful Begin or when the box cannot take that size.
    bool ShowIn(platform::PictureBox& box);

private:
    std::unique_ptr<cDIBSection> bitmap_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
    std::uint8_t* bits_ = nullptr;
};
