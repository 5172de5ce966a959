#include "PictureBox.h"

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
    Cls();
    if (onChanged)
        onChanged();
    return true;
}

void PictureBox::Cls()
{
    if (bits_ == nullptr)
        return;
    // Paint the first row, then copy it down: no buffer that could fail.
    const auto blue = static_cast<std::uint8_t>(backColor_.blue());
    const auto green = static_cast<std::uint8_t>(backColor_.green());
    const auto red = static_cast<std::uint8_t>(backColor_.red());
    if (blue == green && green == red) {
        // A grey (the default white) is one byte value: one fill of the whole
        // image, padding included, is much faster than row copies.
        std::memset(bits_, blue, static_cast<std::size_t>(stride_) * static_cast<std::size_t>(heightPixels_));
        return;
    }
    std::uint8_t* first = bits_;
    for (std::int64_t x = 0; x < widthPixels_; ++x, first += 3) {
        first[0] = blue;
        first[1] = green;
        first[2] = red;
    }
    for (std::int64_t y = 1; y < heightPixels_; ++y)
        std::memcpy(bits_ + y * stride_, bits_, static_cast<std::size_t>(stride_));
}

void PictureBox::SetPicture(const QImage& picture)
{
    if (picture.isNull()) {
        Cls();
    } else {
        if (!Resize(picture.width(), picture.height()))
            return;
        // Transparent parts show the background colour, as on the original's box.
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        if (argb.isNull())
            return;
        const int bgBlue = backColor_.blue(), bgGreen = backColor_.green(), bgRed = backColor_.red();
        const auto blend = [](int value, int background, int alpha) {
            return static_cast<std::uint8_t>((value * alpha + background * (255 - alpha) + 127) / 255);
        };
        for (std::int32_t y = 0; y < heightPixels_; ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            std::uint8_t* dst = bits_ + y * stride_;
            for (std::int32_t x = 0; x < widthPixels_; ++x, dst += 3) {
                const int alpha = qAlpha(src[x]);
                dst[0] = blend(qBlue(src[x]), bgBlue, alpha);
                dst[1] = blend(qGreen(src[x]), bgGreen, alpha);
                dst[2] = blend(qRed(src[x]), bgRed, alpha);
            }
        }
    }
    if (onChanged)
        onChanged();
}

HDC PictureBox::hDC()
{
    EnsureDC();
    return hdc_;
}

void PictureBox::Refresh()
{
    if (onChanged)
        onChanged();
}

QImage PictureBox::Image() const
{
    if (bitmap_ == 0)
        return {};
    return ImageOfBitmap(bitmap_);
}

} // namespace platform
