#include "cDIBSection.h"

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
