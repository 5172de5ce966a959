#pragma once
// What the drawing surface's handles name: its bitmaps and device contexts,
// in one table that hands out the handles. Only the surface's own sources
// (DrawingSurface.cpp, BlockTransfer.cpp) use this; everyone else holds
// handles. The table is the process's, as GDI's is, and any thread may make,
// draw and let go of its own objects at once with the others (thumbnails are
// made on several): it is reached only through Objects(), under its one
// mutex. The pixel memory of a DIB section is its owner's and is written
// without it.

#include "SurfaceTypes.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform::surface {

struct FreeDeleter {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};
using PixelMemory = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// stride * rows when it stays within the cap on pixel memory, else -1.
std::int64_t PixelBytes(std::int64_t stride, std::int64_t rows);

// Zero-filled memory: the system hands out DIB sections cleared, and calloc
// leaves large blocks to the kernel's zero pages instead of touching them.
PixelMemory AllocatePixels(std::int64_t bytes);

// A bitmap is either a DIB section (24-bit blue-green-red, rows padded to
// four bytes, in either row order) or a device-dependent bitmap, kept as
// 32-bit 0x00RRGGBB words top-down. The top byte of those words is never
// looked at.
struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0; // always positive
    bool topDown = true;
    std::uint16_t bitsPerPixel = 32;
    std::int64_t stride = 0;
    PixelMemory pixels;
    HDC selectedInto = 0;
    HDC ownerDC = 0; // non-zero for a DC's default bitmap

    // Start of picture row y (0 = top).
    std::uint8_t* Row(std::int64_t y) const
    {
        const std::int64_t memoryRow = topDown ? y : height - 1 - y;
        return pixels.get() + memoryRow * stride;
    }
};

// A device-dependent bitmap of the given size, cleared to black; an empty
// bitmap (no pixels) for sizes that are not positive or too large.
Bitmap MakeCompatibleBitmap(std::int32_t width, std::int32_t height);

struct DeviceContext {
    bool screen = false;
    HBITMAP selected = 0;
    HBITMAP defaultBitmap = 0;
};

struct SurfaceObjects {
    std::unordered_map<HANDLE, Bitmap> bitmaps;
    std::unordered_map<HANDLE, DeviceContext> dcs;
    HANDLE lastHandle = 0;

    // Handles only grow, so a stale one names nothing rather than a newer
    // object; after a wrap, ones still in use are skipped.
    HANDLE NextHandle();

    Bitmap* FindBitmap(HANDLE h);
    DeviceContext* FindDC(HANDLE h);
    // The bitmap a memory DC draws into; nullptr for a screen DC or a bad handle.
    Bitmap* SurfaceOf(HDC h);
};

// The table with its mutex held: for as long as `held` lives, and never
// while anything but the table's own work is done (allocating pixels,
// filling them, a caller's code).
struct LockedObjects {
    std::unique_lock<std::mutex> held;
    SurfaceObjects& objects;
};

// The one table of the process, as GDI's handles are process-wide, locked:
// `auto [held, r] = Objects();`.
LockedObjects Objects();

// Inserts a finished bitmap under a new handle into the locked table; 0 when
// the table cannot grow.
HBITMAP Register(SurfaceObjects& objects, Bitmap&& bitmap) noexcept;

} // namespace platform::surface
