#include "PictureBox.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform {
namespace {

// Twips in one unit of a scale mode. A user scale is never set up in this
// program, so it stays what it starts as: twips.
double TwipsPerUnit(std::int16_t mode)
{
    switch (mode) {
    case vbPixels:
        return TwipsPerPixel;
    case vbPoints:
        return 20.0;
    default:
        return 1.0;
    }
}

// The largest side whose size in twips still fits Width() and Height().
constexpr std::int32_t MaxSidePixels = std::numeric_limits<std::int32_t>::max() / TwipsPerPixel;

// Twips to whole pixels, to the nearest; negative twips give -1 (refused).
std::int32_t TwipsToPixels(std::int32_t twips)
{
    if (twips < 0)
        return -1;
    const std::int64_t pixels = (std::int64_t{twips} + TwipsPerPixel / 2) / TwipsPerPixel;
    return static_cast<std::int32_t>(pixels);
}

} // namespace

PictureBox::PictureBox(std::int32_t widthPixels, std::int32_t heightPixels)
{
    // Made now, not on first use, so that the box's own handles are already
    // counted when a caller takes the live counts after making the box.
    EnsureDC();
    Resize(widthPixels, heightPixels);
}

PictureBox::~PictureBox()
{
    if (hdc_ == 0)
        return;
    if (bitmap_ != 0) {
        SelectObject(hdc_, oldObject_);
        DeleteObject(bitmap_);
    }
    DeleteDC(hdc_);
}

double PictureBox::ScaleX(double value, std::int16_t fromScale, std::int16_t toScale) const
{
    return value * TwipsPerUnit(fromScale) / TwipsPerUnit(toScale);
}

// Pixels are square here, so both directions convert alike.
double PictureBox::ScaleY(double value, std::int16_t fromScale, std::int16_t toScale) const
{
    return ScaleX(value, fromScale, toScale);
}

std::int32_t PictureBox::Width() const { return widthPixels_ * TwipsPerPixel; }
std::int32_t PictureBox::Height() const { return heightPixels_ * TwipsPerPixel; }

void PictureBox::SetWidth(std::int32_t twips) { Resize(TwipsToPixels(twips), heightPixels_); }
void PictureBox::SetHeight(std::int32_t twips) { Resize(widthPixels_, TwipsToPixels(twips)); }
bool PictureBox::SetSize(std::int32_t widthTwips, std::int32_t heightTwips)
{
    return Resize(TwipsToPixels(widthTwips), TwipsToPixels(heightTwips));
}

bool PictureBox::EnsureDC()
{
    if (hdc_ == 0)
        hdc_ = CreateCompatibleDC(0);
    return hdc_ != 0;
}

bool PictureBox::Resize(std::int32_t widthPixels, std::int32_t heightPixels)
{
    if (widthPixels < 0 || heightPixels < 0 || widthPixels > MaxSidePixels || heightPixels > MaxSidePixels)
        return false;
    if (widthPixels == widthPixels_ && heightPixels == heightPixels_)
        return true; // unchanged: the image stays as it is
    if (!EnsureDC())
        return false;

    if (widthPixels == 0 || heightPixels == 0) {
        // Nothing to show: the DC keeps only its default bitmap.
        if (bitmap_ != 0) {
            SelectObject(hdc_, oldObject_);
            DeleteObject(bitmap_);
        }
        bitmap_ = 0;
        bits_ = nullptr;
        stride_ = 0;
    } else {
        // Make the new image before letting go of the old one, so that a
        // size the drawing surface refuses leaves the box as it was.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = widthPixels;
        info.bmiHeader.biHeight = -heightPixels; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        std::uint8_t* bits = nullptr;
        const HBITMAP bitmap = CreateDIBSection(hdc_, &info, DIB_RGB_COLORS, &bits, 0, 0);
        if (bitmap == 0)
            return false;
        const HGDIOBJ previous = SelectObject(hdc_, bitmap);
        if (previous == 0) {
            DeleteObject(bitmap);
            return false;
        }
        if (bitmap_ != 0)
            DeleteObject(bitmap_); // previous is the old image, now selected out
        else
            oldObject_ = previous;
        bitmap_ = bitmap;
        bits_ = bits;
        stride_ = (std::int64_t{widthPixels} * 3 + 3) & ~std::int64_t{3};
    }
    widthPixels_ = widthPixels;
    heightPixels_ = heightPixels;
    clearPending_ = bits_ != nullptr;
    pendingColour_ = backColor_;
    if (onChanged)
        onChanged();
    return true;
}

void PictureBox::Fill(std::int32_t left, std::int32_t top, RgbColour colour) const
{
    if (bits_ == nullptr)
        return;
    const auto rowAt = [this](std::int64_t y) { return bits_ + y * stride_; };
    if (colour.blue == colour.green && colour.green == colour.red) {
        // A grey (the default white) is one byte value: plain memsets.
        for (std::int64_t y = 0; y < heightPixels_; ++y) {
            const std::int64_t from = y < top ? left : 0;
            if (from < widthPixels_)
                std::memset(rowAt(y) + 3 * from, colour.blue, static_cast<std::size_t>(3 * (widthPixels_ - from)));
        }
        return;
    }
    // Paint the first span pixel by pixel, then copy it: every span is the
    // same colour, so any one of them holds the pattern for the others.
    const std::uint8_t* pattern = nullptr;
    std::int64_t patternPixels = 0;
    for (std::int64_t y = 0; y < heightPixels_; ++y) {
        const std::int64_t from = y < top ? left : 0;
        const std::int64_t count = widthPixels_ - from;
        if (count <= 0)
            continue;
        std::uint8_t* span = rowAt(y) + 3 * from;
        if (count <= patternPixels) {
            std::memcpy(span, pattern, static_cast<std::size_t>(3 * count));
            continue;
        }
        for (std::uint8_t* p = span; p != span + 3 * count; p += 3) {
            p[0] = colour.blue;
            p[1] = colour.green;
            p[2] = colour.red;
        }
        pattern = span;
        patternPixels = count;
    }
}

void PictureBox::Settle() const
{
    if (!clearPending_)
        return;
    clearPending_ = false;
    Fill(0, 0, pendingColour_);
}

void PictureBox::Cls()
{
    clearPending_ = false;
    Fill(0, 0, backColor_);
}

void PictureBox::ClsAround(std::int32_t coveredWidth, std::int32_t coveredHeight)
{
    clearPending_ = false;
    Fill(std::max(coveredWidth, 0), std::max(coveredHeight, 0), backColor_);
}

bool PictureBox::SetPicture(std::int32_t width, std::int32_t height, const std::uint8_t* argb, std::int64_t stride)
{
    if (argb == nullptr || width <= 0 || height <= 0 || !Resize(width, height))
        return false;
    // Transparent parts show the background colour, as on the original's box.
    const int bgBlue = backColor_.blue, bgGreen = backColor_.green, bgRed = backColor_.red;
    const auto blend = [](int value, int background, int alpha) {
        return static_cast<std::uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
    };
    for (std::int32_t y = 0; y < heightPixels_; ++y) {
        const std::uint8_t* src = argb + y * stride;
        std::uint8_t* dst = bits_ + y * stride_;
        for (std::int32_t x = 0; x < widthPixels_; ++x, dst += 3) {
            std::uint32_t word;
            std::memcpy(&word, src + 4 * x, 4);
            const int alpha = static_cast<int>(word >> 24);
            dst[0] = blend(static_cast<int>(word & 0xff), bgBlue, alpha);
            dst[1] = blend(static_cast<int>((word >> 8) & 0xff), bgGreen, alpha);
            dst[2] = blend(static_cast<int>((word >> 16) & 0xff), bgRed, alpha);
        }
    }
    clearPending_ = false; // every pixel is the picture's now
    if (onChanged)
        onChanged();
    return true;
}

HDC PictureBox::hDC()
{
    EnsureDC();
    Settle();
    return hdc_;
}

void PictureBox::Refresh()
{
    if (onChanged)
        onChanged();
}

HBITMAP PictureBox::Bitmap() const
{
    Settle();
    return bitmap_;
}

const std::uint8_t* PictureBox::Bits() const
{
    Settle();
    return bits_;
}

} // namespace platform
