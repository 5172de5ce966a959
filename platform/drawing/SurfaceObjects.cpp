/*
 * Backs the surface's object table with checked pixel sizes, zero-filled pixel memory, black
 * 32-bit compatible bitmaps, and one map each of bitmaps and device contexts. Callers take
 * Objects() to hold the mutex for the table's work. Pixels are made outside the lock and then
 * handed to Register, which names the bitmap with a value from NextHandle. NextHandle skips any
 * value either map already holds, so the handles it gives never clash between bitmaps and DCs.
 */
#include "SurfaceObjects.h"

#include <new>
#include <utility>

namespace platform::surface {
namespace {

// Nothing this program shows comes near it; it keeps a hostile size from
// turning into an allocation that brings the machine down.
constexpr std::int64_t MaxPixelBytes = std::int64_t{1} << 30;

} // namespace

// Both factors may be up to about 2^33, so the product is checked rather
// than trusted.
std::int64_t PixelBytes(std::int64_t stride, std::int64_t rows)
{
    std::int64_t bytes = 0;
    // The builtin returns true when the product wraps, so both an overflow and a size past 2^30
    // give -1. For example, stride 40000 and rows 40000 give 1.6e9 bytes, which is over the cap.
    if (__builtin_mul_overflow(stride, rows, &bytes) || bytes > MaxPixelBytes)
        return -1;
    return bytes;
}

PixelMemory AllocatePixels(std::int64_t bytes)
{
    // bytes has already passed PixelBytes, so the cast to size_t fits. A failed calloc yields a
    // null PixelMemory, which the caller tests.
    return PixelMemory(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1)));
}

Bitmap MakeCompatibleBitmap(std::int32_t width, std::int32_t height)
{
    Bitmap b;
    if (width <= 0 || height <= 0)
        return b;
    // Four bytes per pixel already keeps each row four-byte aligned, so no padding is added. A
    // width up to 2^31-1 gives nearly 2^33 bytes, so the math is 64-bit.
    const std::int64_t stride = std::int64_t{width} * 4;
    const std::int64_t bytes = PixelBytes(stride, height);
    if (bytes < 0)
        return b;
    b.pixels = AllocatePixels(bytes);
    if (!b.pixels)
        return b;
    // The size fields are set only after allocation succeeds, so every failure returns a bitmap
    // with width 0 and no pixels.
    b.width = width;
    b.height = height;
    b.topDown = true;
    b.bitsPerPixel = 32;
    b.stride = stride;
    return b;
}

HANDLE SurfaceObjects::NextHandle()
{
    do {
        ++lastHandle;
    } while (lastHandle == 0 || bitmaps.count(lastHandle) != 0 || dcs.count(lastHandle) != 0);
    return lastHandle;
}

Bitmap* SurfaceObjects::FindBitmap(HANDLE h)
{
    const auto it = bitmaps.find(h);
    return it == bitmaps.end() ? nullptr : &it->second;
}

DeviceContext* SurfaceObjects::FindDC(HANDLE h)
{
    const auto it = dcs.find(h);
    return it == dcs.end() ? nullptr : &it->second;
}

Bitmap* SurfaceObjects::SurfaceOf(HDC h)
{
    const DeviceContext* dc = FindDC(h);
    // A screen DC has nothing selected to draw into. A selected handle that no longer exists also
    // gives nullptr through FindBitmap.
    return dc == nullptr || dc->screen ? nullptr : FindBitmap(dc->selected);
}

LockedObjects Objects()
{
    // Function-local statics are built once on first call, with thread-safe initialisation, so the
    // mutex and table exist before any thread locks them.
    static std::mutex mutex;
    static SurfaceObjects objects;
    return {std::unique_lock<std::mutex>(mutex), objects};
}

HBITMAP Register(SurfaceObjects& objects, Bitmap&& bitmap) noexcept
{
    try {
        const HANDLE h = objects.NextHandle();
        objects.bitmaps.emplace(h, std::move(bitmap));
        return h;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

} // namespace platform::surface
