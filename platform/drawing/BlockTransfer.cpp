#include "BlockTransfer.h"

#include "SurfaceObjects.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {
using namespace surface;

namespace {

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

bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, HDC source,
            std::int32_t sourceX, std::int32_t sourceY, std::uint32_t rop)
{
    if (rop != SRCCOPY)
        return false;
    // Held through the copy: the two bitmaps are found and read under it, so
    // that neither can go while its rows are copied.
    auto [held, r] = Objects();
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

bool CopyBitmapToRgb32(HBITMAP bitmap, std::uint8_t* dest, std::int64_t stride)
{
    if (dest == nullptr)
        return false;
    auto [held, r] = Objects();
    const Bitmap* b = r.FindBitmap(bitmap);
    if (b == nullptr)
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
    return Register(Objects().objects, std::move(b));
}

} // namespace platform
