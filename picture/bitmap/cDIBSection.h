#pragma once
// One 24-bit device-independent bitmap whose pixel memory is addressed
// directly, selected into a memory device context of its own.
// Pixels are blue-green-red; rows are BytesPerScanLine() bytes, bottom-up
// (memory row 0 is the picture's bottom row).

#include "DrawingSurface.h"

#include <cstdint>
#include <memory>

class StdPicture;

class cDIBSection {
public:
    cDIBSection() = default;
    ~cDIBSection();  // teardown: ClearUp()
    cDIBSection(const cDIBSection&) = delete;
    cDIBSection& operator=(const cDIBSection&) = delete;

    // Puts a device-dependent copy on the clipboard. Only bAsDIB = false is
    // supported; true explains that in a message box and returns false. An
    // object without its bitmap copies nothing and returns false.
    bool CopyToClipboard(bool bAsDIB = true);
    // Fills the header and makes the DIB section on lhDC; writes its handle
    // (0 on failure) into hDib. Sizes whose arithmetic overflows 32 bits, and
    // zero or negative sizes, make no bitmap.
    bool CreateDIB(platform::HDC lhDC, std::int32_t lWidth, std::int32_t lHeight, platform::HBITMAP& hDib);
    // Makes the bitmap from a picture object and copies the picture into it.
    // The object ends up empty when the picture cannot be described or copied
    // (its bitmap selected into another device context, for one).
    void CreateFromPicture(const StdPicture& picThis);
    // Releases any earlier bitmap, then makes a new one selected into a new
    // memory device context. False leaves the object empty.
    bool Create(std::int32_t lWidth, std::int32_t lHeight);

    // Size last given to CreateDIB, whether a bitmap exists or not.
    std::int32_t BytesPerScanLine() const;
    std::int32_t Width() const { return mtBitmapInfo.bmiHeader.biWidth; }
    std::int32_t Height() const { return mtBitmapInfo.bmiHeader.biHeight; }

    // Draws lhDC's rectangle into this bitmap's top-left corner.
    void LoadPictureBlt(platform::HDC lhDC, std::int32_t lSrcLeft = 0, std::int32_t lSrcTop = 0,
                        std::int32_t lSrcWidth = -1, std::int32_t lSrcHeight = -1,
                        std::uint32_t eRop = platform::SRCCOPY);
    // Draws this bitmap onto lhDC.
    void PaintPicture(platform::HDC lhDC, std::int32_t lDestLeft = 0, std::int32_t lDestTop = 0,
                      std::int32_t lDestWidth = -1, std::int32_t lDestHeight = -1, std::int32_t lSrcLeft = 0,
                      std::int32_t lSrcTop = 0, std::uint32_t eRop = platform::SRCCOPY);

    platform::HDC hdc() const { return mhMemoryDC; }
    platform::HBITMAP hDib() const { return mhDibSection; }
    std::uint8_t* DIBSectionBitsPtr() const { return mlPixelPtr; }

    // Fills every pixel with grey (bGray) or green-red noise, reseeded from
    // the time of day; the bytes after a row's last pixel are not written.
    // An object without pixel memory is left alone.
    void RandomiseBits(bool bGray = false);
    // Releases the bitmap and the memory device context; keeps the header.
    void ClearUp();
    // A resized copy (height first), or nullptr when it cannot be made: no
    // pixel memory here, a new size below 1 or too large. The same size is a
    // block-transfer copy, any other bilinear interpolation.
    std::unique_ptr<cDIBSection> Resample(std::int32_t lNewHeight, std::int32_t lNewWidth) const;

    // The header as CreateDIB filled it (tests read biSizeImage from it).
    const platform::BITMAPINFO& BitmapInfo() const { return mtBitmapInfo; }

private:
    // Fills destination's pixels from this bitmap by bilinear interpolation;
    // false when either has no pixel memory or the working tables cannot be
    // had.
    bool InterpolateInto(cDIBSection& destination) const;

    platform::HBITMAP mhDibSection = 0;
    platform::HGDIOBJ mhOldObject = 0;
    platform::HDC mhMemoryDC = 0;
    std::uint8_t* mlPixelPtr = nullptr;
    platform::BITMAPINFO mtBitmapInfo{};
};
