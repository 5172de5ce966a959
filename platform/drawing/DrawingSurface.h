#pragma once
// The drawing surface: what GDI gave the original, with its handle semantics.
// Handles are small non-zero integers; 0 means "none" or failure.
//
//  - A memory device context (CreateCompatibleDC) starts with a 1 x 1 default
//    bitmap selected; SelectObject hands that back when another bitmap is
//    selected, and the DC owns it (DeleteDC frees it).
//  - A DIB section (CreateDIBSection, 24-bit BI_RGB only) has caller-visible
//    pixel memory: blue-green-red, rows of ((w*3+3) & ~3) bytes, bottom-up for
//    a positive height, top-down for a negative one.
//  - A compatible bitmap (CreateCompatibleBitmap) is device-dependent: its
//    pixels are reachable only through BitBlt and CopyBitmapToRgb32.
//  - BitBlt copies with SRCCOPY in picture coordinates (origin top-left, rows
//    downwards), clipped to both surfaces, between any two device contexts.
//  - GetDC(GetDesktopWindow()) is a screen device context (no bitmap to draw
//    into; it only serves as the "compatible" reference).
// Live counts let tests check that every handle made is released.

#include <cstdint>

namespace platform {

using HANDLE = std::uint32_t;
using HGDIOBJ = std::uint32_t;
using HBITMAP = std::uint32_t;
using HDC = std::uint32_t;
using HWND = std::uint32_t;

inline constexpr std::uint32_t SRCCOPY = 0x00CC0020u;
inline constexpr std::uint32_t DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t BI_RGB = 0;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
struct RGBQUAD {
    std::uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
// GetObject's description of a bitmap: the published 24-byte record. The
// address of the bits is a 32-bit field there, so it is always 0 here.
struct BITMAP {
    std::int32_t bmType;
    std::int32_t bmWidth;
    std::int32_t bmHeight;
    std::int32_t bmWidthBytes;
    std::uint16_t bmPlanes;
    std::uint16_t bmBitsPixel;
    std::uint32_t bmBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(sizeof(BITMAP) == 24);

HDC CreateCompatibleDC(HDC hdc);
bool DeleteDC(HDC hdc);
// bits receives the pixel address (nullptr on failure). section and offset
// must be 0 (no file mapping).
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, std::uint32_t usage, std::uint8_t** bits,
                         HANDLE section, std::uint32_t offset);
HBITMAP CreateCompatibleBitmap(HDC hdc, std::int32_t width, std::int32_t height);
// Selects a bitmap into a memory DC; returns the bitmap it replaces, 0 on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Refuses (false) a bitmap that is still selected into a DC.
bool DeleteObject(HGDIOBJ object);
// Writes min(size, 24) bytes of the BITMAP record; returns the bytes written, 0 on failure.
std::int32_t GetObjectA(HGDIOBJ object, std::int32_t size, void* out);
bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC source,
            std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop);

HWND GetDesktopWindow();
HDC GetDC(HWND window);
std::int32_t ReleaseDC(HWND window, HDC hdc);

// For the places that show or take pictures (the window system's bridges in
// platform/qt, the clipboard). Pixels there are 32-bit 0xFFRRGGBB words in
// the machine's byte order, rows top-down, `stride` bytes apart.
// Copies a bitmap's pixels into dest, which holds its height (GetObjectA)
// rows of its width in words. False for a bad handle.
bool CopyBitmapToRgb32(HBITMAP bitmap, std::uint8_t* dest, std::int64_t stride);
// A new compatible bitmap holding such pixels (the top byte is not looked
// at); 0 for a size that is not positive or too large.
HBITMAP CreateBitmapFromRgb32(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                              std::int64_t stride);
// The bitmap selected into a memory DC (0 for none or a bad handle).
HBITMAP CurrentBitmap(HDC hdc);

// Live handles, for tests: GDI objects (bitmaps, not counting the default
// bitmaps that DCs own) and device contexts (memory and screen).
int LiveObjectCount();
int LiveDCCount();

} // namespace platform
