#include "cDIBSection.h"

#include "Clipboard.h"
#include "Interpolation.h"
#include "MessageBox.h"
#include "RandomNumbers.h"
#include "StdPicture.h"

#include <cmath>
#include <cstddef>

using namespace platform;

namespace {

// (width * 3 + 3) & ~3 in 32-bit signed arithmetic; false when a step
// overflows.
bool ScanLineBytes(std::int32_t width, std::int32_t& bytes)
{
    std::int32_t tripled = 0;
    if (__builtin_mul_overflow(width, 3, &tripled) || __builtin_add_overflow(tripled, 3, &bytes))
        return false;
    bytes &= ~std::int32_t{3};
    return true;
}

} // namespace

cDIBSection::~cDIBSection() { ClearUp(); }

bool cDIBSection::CreateDIB(HDC lhDC, std::int32_t lWidth, std::int32_t lHeight, HBITMAP& hDib)
{
    BITMAPINFOHEADER& header = mtBitmapInfo.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = lWidth;
    header.biHeight = lHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;

    // Zero and negative sizes, and sizes whose byte count does not fit 32
    // bits, make no bitmap: the pixel memory must never be smaller than the
    // header says, and callers rely on the bottom-up order a positive height
    // gives. The header keeps the requested size, with an image size of 0.
    std::int32_t stride = 0;
    std::int32_t imageSize = 0;
    const bool sizeOk = lWidth > 0 && lHeight > 0 && ScanLineBytes(lWidth, stride) &&
                        !__builtin_mul_overflow(stride, lHeight, &imageSize);
    header.biSizeImage = sizeOk ? static_cast<std::uint32_t>(imageSize) : 0;
    if (!sizeOk) {
        mlPixelPtr = nullptr;
        hDib = 0;
        return false;
    }

    hDib = CreateDIBSection(lhDC, &mtBitmapInfo, DIB_RGB_COLORS, &mlPixelPtr, 0, 0);
    return hDib != 0;
}

bool cDIBSection::Create(std::int32_t lWidth, std::int32_t lHeight)
{
    ClearUp();
    mhMemoryDC = CreateCompatibleDC(0);
    if (mhMemoryDC == 0)
        return false;
    if (CreateDIB(mhMemoryDC, lWidth, lHeight, mhDibSection)) {
        mhOldObject = SelectObject(mhMemoryDC, mhDibSection);
        if (mhOldObject != 0)
            return true;
        // A fresh bitmap that a fresh DC will not take: give both back rather
        // than report a bitmap nobody can draw with.
        DeleteObject(mhDibSection);
        mhDibSection = 0;
        mlPixelPtr = nullptr;
    }
    DeleteDC(mhMemoryDC);
    mhMemoryDC = 0;
    return false;
}

// 0 when width * 3 + 3 does not fit 32 bits (no bitmap of that width can
// exist); otherwise the formula, negative widths included.
std::int32_t cDIBSection::BytesPerScanLine() const
{
    std::int32_t bytes = 0;
    return ScanLineBytes(mtBitmapInfo.bmiHeader.biWidth, bytes) ? bytes : 0;
}

void cDIBSection::LoadPictureBlt(HDC lhDC, std::int32_t lSrcLeft, std::int32_t lSrcTop, std::int32_t lSrcWidth,
                                 std::int32_t lSrcHeight, std::uint32_t eRop)
{
    const std::int32_t w = lSrcWidth < 0 ? Width() : lSrcWidth;
    const std::int32_t h = lSrcHeight < 0 ? Height() : lSrcHeight;
    BitBlt(mhMemoryDC, 0, 0, w, h, lhDC, lSrcLeft, lSrcTop, eRop);
}

void cDIBSection::PaintPicture(HDC lhDC, std::int32_t lDestLeft, std::int32_t lDestTop, std::int32_t lDestWidth,
                               std::int32_t lDestHeight, std::int32_t lSrcLeft, std::int32_t lSrcTop,
                               std::uint32_t eRop)
{
    const std::int32_t w = lDestWidth < 0 ? Width() : lDestWidth;
    const std::int32_t h = lDestHeight < 0 ? Height() : lDestHeight;
    BitBlt(lhDC, lDestLeft, lDestTop, w, h, mhMemoryDC, lSrcLeft, lSrcTop, eRop);
}

void cDIBSection::ClearUp()
{
    if (mhMemoryDC != 0) {
        if (mhDibSection != 0) {
            SelectObject(mhMemoryDC, mhOldObject);
            DeleteObject(mhDibSection);
        }
        DeleteDC(mhMemoryDC);
    }
    mhMemoryDC = 0;
    mhDibSection = 0;
    mhOldObject = 0;
    mlPixelPtr = nullptr;
}

// Clipboard export, picture import, noise fill and resampling.

namespace {

// The bitmap path of CopyToClipboard: a device-dependent copy made on the
// screen's terms, painted through the memory device context and handed to the
// clipboard, which owns it once it takes it. One it refuses is deleted here.
bool HandCopyToClipboard(cDIBSection& dib, HDC screen, HDC memory)
{
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, dib.Width(), dib.Height());
    if (bitmap == 0)
        return false;
    const HGDIOBJ replaced = SelectObject(memory, bitmap);
    if (replaced == 0) {
        DeleteObject(bitmap);
        return false;
    }
    dib.PaintPicture(memory, 0, 0, -1, -1, 0, 0, SRCCOPY);
    SelectObject(memory, replaced);
    bool taken = false;
    if (OpenClipboard(0)) {
        EmptyClipboard();
        taken = SetClipboardData(CF_BITMAP, bitmap) != 0;
        CloseClipboard();
    }
    if (!taken)
        DeleteObject(bitmap);
    return taken;
}

// A draw scaled to a byte, rounded halfway to even (the default rounding
// mode); a draw below 1 never reaches 256.
std::uint8_t NoiseLevel(RandomNumbers& random)
{
    return static_cast<std::uint8_t>(std::nearbyint(static_cast<double>(random.Next()) * 255.0));
}

} // namespace

bool cDIBSection::CopyToClipboard(bool bAsDIB)
{
    const HWND desktop = GetDesktopWindow();
    const HDC screen = GetDC(desktop);
    if (screen == 0)
        return false;
    const HDC memory = CreateCompatibleDC(screen);
    if (memory == 0) {
        ReleaseDC(desktop, screen);
        return false;
    }
    bool copied = false;
    if (bAsDIB) {
        MsgBox("I don't know how to put a DIB on the clipboard! Copy as bitmap instead!!!", vbOKOnly);
    } else if (mhMemoryDC != 0) {
        // An object without its bitmap (after ClearUp) would paint nothing
        // and put a blank picture there as if it were this one.
        copied = HandCopyToClipboard(*this, screen, memory);
    }
    DeleteDC(memory);
    ReleaseDC(desktop, screen);
    return copied;
}

void cDIBSection::CreateFromPicture(const StdPicture& picThis)
{
    BITMAP description{};
    GetObjectA(picThis.Handle(), sizeof description, &description);
    if (!Create(description.bmWidth, description.bmHeight))
        return;
    // From here every way out that has not copied the picture leaves the
    // object empty: a ready bitmap is what tells the caller it worked.
    const HWND desktop = GetDesktopWindow();
    const HDC screen = GetDC(desktop);
    if (screen == 0) {
        ClearUp();
        return;
    }
    const HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(desktop, screen);
    if (memory == 0) {
        ClearUp();
        return;
    }
    // Fails when the picture's bitmap is selected into another device
    // context; copying then would copy the memory context's default bitmap.
    const HGDIOBJ replaced = SelectObject(memory, picThis.Handle());
    if (replaced != 0) {
        LoadPictureBlt(memory, 0, 0, -1, -1, SRCCOPY);
        SelectObject(memory, replaced);
    }
    DeleteDC(memory);
    if (replaced == 0)
        ClearUp();
}

void cDIBSection::RandomiseBits(bool bGray)
{
    RandomNumbers random = RandomNumbers::SeededFromTimeOfDay();
    // After ClearUp the header still reports a size, but there is no memory
    // to fill.
    if (mlPixelPtr == nullptr)
        return;
    const std::int32_t width = Width();
    const std::int32_t height = Height();
    const std::ptrdiff_t stride = BytesPerScanLine();
    if (bGray) {
        // One draw per pixel, row after row.
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = mlPixelPtr + y * stride;
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t level = NoiseLevel(random);
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = level;
            }
        }
    } else {
        // Column after column; blue 0, then a draw for green and one for red.
        for (std::int32_t x = 0; x < width; ++x) {
            for (std::int32_t y = 0; y < height; ++y) {
                std::uint8_t* pixel = mlPixelPtr + y * stride + 3 * x;
                pixel[0] = 0;
                pixel[1] = NoiseLevel(random);
                pixel[2] = NoiseLevel(random);
            }
        }
    }
}

std::unique_ptr<cDIBSection> cDIBSection::Resample(std::int32_t lNewHeight, std::int32_t lNewWidth) const
{
    // Nothing to sample without pixel memory; no bitmap has a size below 1.
    if (mlPixelPtr == nullptr || lNewWidth <= 0 || lNewHeight <= 0)
        return nullptr;
    auto resized = std::make_unique<cDIBSection>();
    if (!resized->Create(lNewWidth, lNewHeight))
        return nullptr;
    if (lNewWidth == Width() && lNewHeight == Height())
        resized->LoadPictureBlt(mhMemoryDC, 0, 0, -1, -1, SRCCOPY);
    else if (!InterpolateInto(*resized))
        return nullptr;
    return resized;
}

bool cDIBSection::InterpolateInto(cDIBSection& destination) const
{
    const picture::SourcePixels source{mlPixelPtr, BytesPerScanLine(), Width(), Height()};
    const picture::DestinationPixels target{destination.mlPixelPtr, destination.BytesPerScanLine(),
                                            destination.Width(), destination.Height()};
    return picture::InterpolateBilinear(source, target);
}
