#include "DrawingSurface.h"

#include "SurfaceObjects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace platform {
using namespace surface;

namespace {

// The window that GetDesktopWindow names. Window handles are a namespace of
// their own, apart from the drawing objects.
constexpr HWND DesktopWindow = 0x00010010u;

} // namespace

HDC CreateCompatibleDC(HDC hdc)
{
    // The default bitmap the new DC starts with, as GDI's is: 1 x 1, made
    // before the table is locked.
    Bitmap initial = MakeCompatibleBitmap(1, 1);
    if (!initial.pixels)
        return 0;
    try {
        auto [held, r] = Objects();
        if (hdc != 0 && r.FindDC(hdc) == nullptr)
            return 0;
        const HBITMAP defaultBitmap = Register(r, std::move(initial));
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
    // Its default bitmap's memory is freed once the table is unlocked.
    decltype(SurfaceObjects::bitmaps)::node_type released;
    auto [held, r] = Objects();
    DeviceContext* dc = r.FindDC(hdc);
    if (dc == nullptr || dc->screen)
        return false;
    // A bitmap the caller selected is only let go, never deleted with the DC.
    if (dc->selected != dc->defaultBitmap) {
        if (Bitmap* b = r.FindBitmap(dc->selected))
            b->selectedInto = 0;
    }
    released = r.bitmaps.extract(dc->defaultBitmap);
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
    if (hdc != 0 && Objects().objects.FindDC(hdc) == nullptr)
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
    const HBITMAP h = Register(Objects().objects, std::move(b));
    if (h != 0 && bits != nullptr)
        *bits = address;
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, std::int32_t width, std::int32_t height)
{
    if (Objects().objects.FindDC(hdc) == nullptr)
        return 0;
    Bitmap b = MakeCompatibleBitmap(width, height);
    if (!b.pixels)
        return 0;
    return Register(Objects().objects, std::move(b));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    auto [held, r] = Objects();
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
    // Its memory is freed once the table is unlocked.
    decltype(SurfaceObjects::bitmaps)::node_type released;
    auto [held, r] = Objects();
    const Bitmap* b = r.FindBitmap(object);
    // A DC's default bitmap goes with its DC; a selected one must be
    // selected out first.
    if (b == nullptr || b->ownerDC != 0 || b->selectedInto != 0)
        return false;
    released = r.bitmaps.extract(object);
    return true;
}

std::int32_t GetObjectA(HGDIOBJ object, std::int32_t size, void* out)
{
    auto [held, r] = Objects();
    const Bitmap* b = r.FindBitmap(object);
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

HWND GetDesktopWindow() { return DesktopWindow; }

HDC GetDC(HWND window)
{
    // 0 stands for the whole screen, as with GDI; other windows do not exist here.
    if (window != 0 && window != DesktopWindow)
        return 0;
    try {
        auto [held, r] = Objects();
        const HDC h = r.NextHandle();
        r.dcs.emplace(h, DeviceContext{true, 0, 0});
        return h;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::int32_t ReleaseDC(HWND window, HDC hdc)
{
    auto [held, r] = Objects();
    const DeviceContext* dc = r.FindDC(hdc);
    if ((window != 0 && window != DesktopWindow) || dc == nullptr || !dc->screen)
        return 0;
    r.dcs.erase(hdc);
    return 1;
}

HBITMAP CurrentBitmap(HDC hdc)
{
    auto [held, r] = Objects();
    const DeviceContext* dc = r.FindDC(hdc);
    return dc == nullptr ? 0 : dc->selected;
}

int LiveObjectCount()
{
    auto [held, r] = Objects();
    return static_cast<int>(std::count_if(r.bitmaps.begin(), r.bitmaps.end(),
                                          [](const auto& entry) { return entry.second.ownerDC == 0; }));
}

int LiveDCCount() { return static_cast<int>(Objects().objects.dcs.size()); }

} // namespace platform
