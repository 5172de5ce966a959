#include "PictureCanvas.h"

#include "PictureBox.h"

#include <cmath>

bool FitsPreviewBudget(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0 || width > std::uint64_t{1} << 31 || height > std::uint64_t{1} << 31)
        return false;
    const std::uint64_t stride = (width * 3 + 3) & ~std::uint64_t{3};
    return stride * height <= static_cast<std::uint64_t>(MaxPreviewBitmapBytes);
}

bool PictureCanvas::Begin(std::int32_t width, std::int32_t height)
{
    bitmap_.reset();
    width_ = height_ = stride_ = 0;
    bits_ = nullptr;
    if (width <= 0 || height <= 0 ||
        !FitsPreviewBudget(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return false;
    auto bitmap = std::make_unique<cDIBSection>();
    if (!bitmap->Create(width, height) || bitmap->DIBSectionBitsPtr() == nullptr)
        return false;
    stride_ = bitmap->BytesPerScanLine();
    bits_ = bitmap->DIBSectionBitsPtr();  // zeroed by the drawing surface: black
    bitmap_ = std::move(bitmap);
    width_ = width;
    height_ = height;
    return true;
}

std::uint8_t* PictureCanvas::Row(std::int32_t y)
{
    if (bits_ == nullptr || y < 0 || y >= height_)
        return nullptr;
    // The bitmap is bottom-up: the picture's top row is its last memory row.
    return bits_ + static_cast<std::size_t>(height_ - 1 - y) * static_cast<std::size_t>(stride_);
}

namespace {

// Pixels to the box's scale unit, rounded to the nearest whole unit.
std::int32_t ToScaleUnits(double value) { return static_cast<std::int32_t>(std::lround(value)); }

} // namespace

bool PictureCanvas::ShowIn(platform::PictureBox& box)
{
    if (!bitmap_)
        return false;
    // One resize to the final size: width then height would pass through a
    // bitmap of the new width and the old height, which for a wide picture
    // after a tall one can exceed what the drawing surface makes.
    if (!box.SetSize(ToScaleUnits(box.ScaleX(width_, platform::vbPixels, box.ScaleMode())),
                     ToScaleUnits(box.ScaleY(height_, platform::vbPixels, box.ScaleMode()))) ||
        box.WidthPixels() != width_ || box.HeightPixels() != height_)
        return false;
    // Each pixel of the box is written once: after the resize, the picture
    // covers all of it.
    box.ClsAround(width_, height_);
    bitmap_->PaintPicture(box.hDC(), 0, 0, width_, height_, 0, 0, platform::SRCCOPY);
    box.Refresh();
    return true;
}
