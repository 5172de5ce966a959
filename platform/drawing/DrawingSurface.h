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

// The handle types and records live in SurfaceTypes.h, the moving of pixels
// in BlockTransfer.h; this header gives the whole surface.
#include "BlockTransfer.h"
#include "SurfaceTypes.h"

#include <cstdint>

namespace platform {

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

HWND GetDesktopWindow();
HDC GetDC(HWND window);
std::int32_t ReleaseDC(HWND window, HDC hdc);

// The bitmap selected into a memory DC (0 for none or a bad handle).
HBITMAP CurrentBitmap(HDC hdc);

// Live handles, for tests: GDI objects (bitmaps, not counting the default
// bitmaps that DCs own) and device contexts (memory and screen).
int LiveObjectCount();
int LiveDCCount();

} // namespace platform
