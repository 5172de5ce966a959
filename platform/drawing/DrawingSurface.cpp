#include "DrawingSurface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

namespace platform {
namespace {

// Nothing this program shows comes near it; it keeps a hostile size from
// turning into an allocation that brings the machine down.
constexpr std::int64_t MaxPixelBytes = std::int64_t{1} << 30;

// The window that GetDesktopWindow names. Window handles are a namespace of
// their own, apart from the drawing objects.
constexpr HWND DesktopWindow = 0x00010010u;

// stride * rows when it stays within the cap, else -1. Both factors may be
// up to about 2^33, so the product is checked rather than trusted.
std::int64_t PixelBytes(std::int64_t stride, std::int64_t rows)
{
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(stride, rows, &bytes) || bytes > MaxPixelBytes)
        return -1;
    return bytes;
}

struct FreeDeleter {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};
using PixelMemory = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// Zero-filled memory: the system hands out DIB sections cleared, and calloc
// leaves large blocks to the kernel's zero pages instead of touching them.
PixelMemory AllocatePixels(std::int64_t bytes)
{
    return PixelMemory(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1)));
}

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

struct DeviceContext {
    bool screen = false;
    HBITMAP selected = 0;
    HBITMAP defaultBitmap = 0;
};

struct Registry {
    std::unordered_map<HANDLE, Bitmap> bitmaps;
    std::unordered_map<HANDLE, DeviceContext> dcs;
    HANDLE lastHandle = 0;

    // Handles only grow, so a stale one names nothing rather than a newer
    // object; after a wrap, ones still in use are skipped.
    HANDLE NextHandle()
    {
        do {
            ++lastHandle;
        } while (lastHandle == 0 || bitmaps.count(lastHandle) != 0 || dcs.count(lastHandle) != 0);
        return lastHandle;
    }

    Bitmap* FindBitmap(HANDLE h)
    {
        const auto it = bitmaps.find(h);
        return it == bitmaps.end() ? nullptr : &it->second;
    }
    DeviceContext* FindDC(HANDLE h)
    {
        const auto it = dcs.find(h);
        return it == dcs.end() ? nullptr : &it->second;
    }
    // The bitmap a memory DC draws into; nullptr for a screen DC or a bad handle.
    Bitmap* SurfaceOf(HDC h)
    {
        const DeviceContext* dc = FindDC(h);
        return dc == nullptr || dc->screen ? nullptr : FindBitmap(dc->selected);
    }
};

Registry& Objects()
{
    static Registry registry;
    return registry;
}

// Inserts a finished bitmap under a new handle; 0 when the table cannot grow.
HBITMAP Register(Bitmap&& bitmap) noexcept
{
    try {
        Registry& r = Objects();
        const HANDLE h = r.NextHandle();
        r.bitmaps.emplace(h, std::move(bitmap));
        return h;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// A device-dependent bitmap of the given size, cleared to black; an empty
// bitmap (no pixels) for sizes that are not positive or too large.
Bitmap MakeCompatibleBitmap(std::int32_t width, std::int32_t height)
{
    Bitmap b;
    if (width <= 0 || height <= 0)
        return b;
    const std::int64_t stride = std::int64_t{width} * 4;
    const std::int64_t bytes = PixelBytes(stride, height);
    if (bytes < 0)
        return b;
    b.pixels = AllocatePixels(bytes);
    if (!b.pixels)
        return b;
    b.width = width;
    b.height = height;
    b.topDown = true;
    b.bitsPerPixel = 32;
    b.stride = stride;
    return b;
}

std::uint32_t PackRgb(const std::uint8_t* bgr)
{
    return std::uint32_t{bgr[2]} << 16 | std::uint32_t{bgr[1]} << 8 | bgr[0];
}

void UnpackRgb(std::uint32_t word, std::uint8_t* bgr)
{
    bgr[0] = static_cast<std::uint8_t>(word);
    bgr[1] = static_cast<std::uint8_t>(word >> 8);
    bgr[2] = static_cast<std::uint8_t>(word >> 16);
}

// Copies `count` pixels of one row between the two storage kinds.
void CopyRow(const Bitmap& from, const std::uint8_t* src, const Bitmap& to, std::uint8_t* dst, std::int64_t count)
{
    if (from.bitsPerPixel == to.bitsPerPixel) {
        std::memmove(dst, src, static_cast<std::size_t>(count * (from.bitsPerPixel / 8)));
    } else if (from.bitsPerPixel == 24) {
        for (std::int64_t i = 0; i < count; ++i, src += 3, dst += 4) {
            const std::uint32_t word = PackRgb(src);
            std::memcpy(dst, &word, 4);
        }
    } else {
        for (std::int64_t i = 0; i < count; ++i, src += 4, dst += 3) {
            std::uint32_t word;
            std::memcpy(&word, src, 4);
            UnpackRgb(word, dst);
        }
    }
}

} // namespace

HDC CreateCompatibleDC(HDC hdc)
{
    try {
        Registry& r = Objects();
        if (hdc != 0 && r.FindDC(hdc) == nullptr)
            return 0;
        // The default bitmap the new DC starts with, as GDI's is: 1 x 1.
        Bitmap initial = MakeCompatibleBitmap(1, 1);
        if (!initial.pixels)
            return 0;
        const HBITMAP defaultBitmap = Register(std::move(initial));
        if (defaultBitmap == 0)
            return 0;
        try {
            const HDC h = r.NextHandle();
            r.dcs.emplace(h, DeviceContext{false, defaultBitmap, defaultBitmap});
            Bitmap& b = r.bitmaps.at(defaultBitmap);
            b.ownerDC = h;
            b.selectedInto = h;
            return h;
        } catch (const std::bad_alloc&) {
            r.bitmaps.erase(defaultBitmap);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool DeleteDC(HDC hdc)
{
    Registry& r = Objects();
    DeviceContext* dc = r.FindDC(hdc);
    if (dc == nullptr || dc->screen)
        return false;
    // A bitmap the caller selected is only let go, never deleted with the DC.
    if (dc->selected != dc->defaultBitmap) {
        if (Bitmap* b = r.FindBitmap(dc->selected))
            b->selectedInto = 0;
    }
    r.bitmaps.erase(dc->defaultBitmap);
    r.dcs.erase(hdc);
    return true;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, std::uint32_t usage, std::uint8_t** bits,
                         HANDLE section, std::uint32_t offset)
{
    if (bits != nullptr)
        *bits = nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS || section != 0 || offset != 0)
        return 0;
    if (hdc != 0 && Objects().FindDC(hdc) == nullptr)
        return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 24 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight == 0)
        return 0;

    const std::int64_t width = header.biWidth;
    const std::int64_t height = header.biHeight < 0 ? -std::int64_t{header.biHeight} : header.biHeight;
    const std::int64_t stride = (width * 3 + 3) & ~std::int64_t{3};
    const std::int64_t bytes = PixelBytes(stride, height);
    if (bytes < 0)
        return 0;

    Bitmap b;
    b.pixels = AllocatePixels(bytes);
    if (!b.pixels)
        return 0;
    b.width = static_cast<std::int32_t>(width);
    b.height = static_cast<std::int32_t>(height);
    b.topDown = header.biHeight < 0;
    b.bitsPerPixel = 24;
    b.stride = stride;
    std::uint8_t* const address = b.pixels.get();
    const HBITMAP h = Register(std::move(b));
    if (h != 0 && bits != nullptr)
        *bits = address;
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, std::int32_t width, std::int32_t height)
{
    if (Objects().FindDC(hdc) == nullptr)
        return 0;
    Bitmap b = MakeCompatibleBitmap(width, height);
    if (!b.pixels)
        return 0;
    return Register(std::move(b));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    Registry& r = Objects();
    DeviceContext* dc = r.FindDC(hdc);
    Bitmap* b = r.FindBitmap(object);
    if (dc == nullptr || dc->screen || b == nullptr)
        return 0;
    if (dc->selected == object)
        return object;
    // Another DC's default bitmap, or a bitmap selected elsewhere: a bitmap
    // lives in one DC at a time.
    if ((b->ownerDC != 0 && b->ownerDC != hdc) || b->selectedInto != 0)
        return 0;
    const HBITMAP previous = dc->selected;
    if (Bitmap* old = r.FindBitmap(previous))
        old->selectedInto = 0;
    b->selectedInto = hdc;
    dc->selected = object;
    return previous;
}

bool DeleteObject(HGDIOBJ object)
{
    Registry& r = Objects();
    const Bitmap* b = r.FindBitmap(object);
    // A DC's default bitmap goes with its DC; a selected one must be
    // selected out first.
    if (b == nullptr || b->ownerDC != 0 || b->selectedInto != 0)
        return false;
    r.bitmaps.erase(object);
    return true;
}

std::int32_t GetObjectA(HGDIOBJ object, std::int32_t size, void* out)
{
    const Bitmap* b = Objects().FindBitmap(object);
    if (b == nullptr)
        return 0;
    constexpr std::int32_t full = sizeof(BITMAP);
    if (out == nullptr) // the size a full description needs, as GDI answers
        return full;
    if (size <= 0)
        return 0;
    BITMAP record{};
    record.bmType = 0;
    record.bmWidth = b->width;
    record.bmHeight = b->height;
    record.bmWidthBytes = static_cast<std::int32_t>(b->stride);
    record.bmPlanes = 1;
    record.bmBitsPixel = b->bitsPerPixel;
    record.bmBits = 0;
    const std::int32_t n = std::min(size, full);
    std::memcpy(out, &record, static_cast<std::size_t>(n));
    return n;
}

bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC source,
            std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop)
{
    if (rop != SRCCOPY)
        return false;
    Registry& r = Objects();
    const Bitmap* to = r.SurfaceOf(dest);
    const Bitmap* from = r.SurfaceOf(source);
    if (to == nullptr || from == nullptr)
        return false;

    // Clip the rectangle to both surfaces, moving both origins together.
    std::int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, w = width, h = height;
    const auto clipStart = [](std::int64_t& a, std::int64_t& b, std::int64_t& length) {
        const std::int64_t shift = std::max<std::int64_t>({0, -a, -b});
        a += shift;
        b += shift;
        length -= shift;
    };
    clipStart(dx, sx, w);
    clipStart(dy, sy, h);
    w = std::min({w, std::int64_t{to->width} - dx, std::int64_t{from->width} - sx});
    h = std::min({h, std::int64_t{to->height} - dy, std::int64_t{from->height} - sy});
    if (w <= 0 || h <= 0)
        return true; // nothing of it lies on both surfaces

    const std::int64_t srcPixel = from->bitsPerPixel / 8;
    const std::int64_t dstPixel = to->bitsPerPixel / 8;
    // Within one bitmap the rectangles may overlap: copy the rows in the
    // order that reads every source row before it is overwritten (memmove
    // takes care of overlap within a row).
    const bool backwards = from == to && dy > sy;
    for (std::int64_t i = 0; i < h; ++i) {
        const std::int64_t row = backwards ? h - 1 - i : i;
        CopyRow(*from, from->Row(sy + row) + sx * srcPixel, *to, to->Row(dy + row) + dx * dstPixel, w);
    }
    return true;
}

HWND GetDesktopWindow() { return DesktopWindow; }

HDC GetDC(HWND window)
{
    // 0 stands for the whole screen, as with GDI; other windows do not exist here.
    if (window != 0 && window != DesktopWindow)
        return 0;
    try {
        Registry& r = Objects();
        const HDC h = r.NextHandle();
        r.dcs.emplace(h, DeviceContext{true, 0, 0});
        return h;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::int32_t ReleaseDC(HWND window, HDC hdc)
{
    Registry& r = Objects();
    const DeviceContext* dc = r.FindDC(hdc);
    if ((window != 0 && window != DesktopWindow) || dc == nullptr || !dc->screen)
        return 0;
    r.dcs.erase(hdc);
    return 1;
}

bool CopyBitmapToRgb32(HBITMAP bitmap, std::uint8_t* dest, std::int64_t stride)
{
    const Bitmap* b = Objects().FindBitmap(bitmap);
    if (b == nullptr || dest == nullptr)
        return false;
    for (std::int64_t y = 0; y < b->height; ++y) {
        const std::uint8_t* src = b->Row(y);
        std::uint8_t* row = dest + y * stride;
        for (std::int64_t i = 0; i < b->width; ++i) {
            std::uint32_t word;
            if (b->bitsPerPixel == 24) {
                word = PackRgb(src);
                src += 3;
            } else {
                std::memcpy(&word, src, 4);
                src += 4;
            }
            word |= 0xff000000u;
            std::memcpy(row + 4 * i, &word, 4);
        }
    }
    return true;
}

HBITMAP CurrentBitmap(HDC hdc)
{
    const DeviceContext* dc = Objects().FindDC(hdc);
    return dc == nullptr ? 0 : dc->selected;
}

HBITMAP CreateBitmapFromRgb32(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                              std::int64_t stride)
{
    if (pixels == nullptr)
        return 0;
    Bitmap b = MakeCompatibleBitmap(width, height);
    if (!b.pixels)
        return 0;
    for (std::int32_t y = 0; y < b.height; ++y)
        std::memcpy(b.Row(y), pixels + y * stride, static_cast<std::size_t>(b.width) * 4);
    return Register(std::move(b));
}

int LiveObjectCount()
{
    const Registry& r = Objects();
    return static_cast<int>(std::count_if(r.bitmaps.begin(), r.bitmaps.end(),
                                          [](const auto& entry) { return entry.second.ownerDC == 0; }));
}

int LiveDCCount() { return static_cast<int>(Objects().dcs.size()); }

} // namespace platform
