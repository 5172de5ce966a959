#include "SvgDecoder.h"

#include "SurfaceMemory.h"
#include "SvgLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace {

using Bytes = std::span<const unsigned char>;

// Lengths in inches, centimetres and the like become pixels at the resolution
// rsvg-convert and browsers take (librsvg's own default for a handle is 90).
constexpr double kDotsPerInch = 96;
// The widest and tallest image surface cairo makes.
constexpr std::int64_t kMaxSurfaceSide = 32767;
// Rows moved into the canvas between two givings back of the surface's rows.
constexpr std::int32_t kRowsPerRelease = 64;
// A gzip stream's first bytes. librsvg inflates such input, without bound; an
// SVG sent compressed says so in its Content-Encoding, which the cache reader
// undoes before the picture gets here, so compressed input is refused.
constexpr unsigned char kGzipMagic[] = {0x1F, 0x8B};

struct HandleUnref {
    void operator()(RsvgHandle* handle) const { Gobject().object_unref(handle); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleUnref>;

struct ErrorFree {
    void operator()(GError* error) const { Glib().error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { Cairo().surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct ContextDestroy {
    void operator()(cairo_t* cr) const { Cairo().destroy(cr); }
};
using Context = std::unique_ptr<cairo_t, ContextDestroy>;

// The document of bytes, parsed with librsvg's limits on elements and nesting
// (no RSVG_HANDLE_FLAG_UNLIMITED) and with no base file or address: librsvg
// then loads nothing from outside the document (only data: addresses inside
// it). Null when it is not an SVG or the libraries cannot be loaded.
Handle Load(Bytes bytes)
{
    const bool gzipped = bytes.size() >= sizeof kGzipMagic &&
                         std::equal(std::begin(kGzipMagic), std::end(kGzipMagic), bytes.begin());
    if (bytes.empty() || gzipped)
        return nullptr;
    if (!LoadSvgLibraries())
        return nullptr;
    GError* failure = nullptr;
    Handle handle(Rsvg().handle_new_from_data(bytes.data(), bytes.size(), &failure));
    const Error error(failure);
    if (!handle || error)
        return nullptr;
    Rsvg().handle_set_dpi(handle.get(), kDotsPerInch);
    return handle;
}

struct Size {
    double width = 0;
    double height = 0;
};

// The size rsvg-convert renders the document at, in pixels, before it rounds
// up: the root's width and height when both are absolute lengths; when both
// are percentages (or missing, which is 100%), its viewBox's size. Otherwise
// what rsvg-convert takes: with a viewBox, the one absolute side and the other
// from the viewBox's proportions; without one, the extent of what is drawn.
Size NaturalSize(RsvgHandle* handle)
{
    Size size;
    if (Rsvg().handle_get_intrinsic_size_in_pixels(handle, &size.width, &size.height))
        return size;
    gboolean hasWidth = FALSE;
    gboolean hasHeight = FALSE;
    gboolean hasViewBox = FALSE;
    RsvgLength width{};
    RsvgLength height{};
    RsvgRectangle viewBox{};
    Rsvg().handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
    const bool widthPercent = !hasWidth || width.unit == RSVG_UNIT_PERCENT;
    const bool heightPercent = !hasHeight || height.unit == RSVG_UNIT_PERCENT;
    if (hasViewBox && widthPercent && heightPercent)
        return {viewBox.width, viewBox.height};
    // The size rsvg-convert's own lookup gives, unrounded in em and ex.
    RsvgDimensionData legacy{};
    Rsvg().handle_get_dimensions(handle, &legacy);
    return {legacy.em, legacy.ex};
}

// Pixels a side of that many user units takes, rounded up as rsvg-convert
// rounds (a partly covered last pixel is kept); 0 for no size, a negative or
// endless one, or a side past limit.
std::int64_t PixelsOf(double side, std::int64_t limit)
{
    if (!std::isfinite(side) || side <= 0 || std::ceil(side) > static_cast<double>(limit))
        return 0;
    return static_cast<std::int64_t>(std::ceil(side));
}

// A premultiplied cairo ARGB32 row (a 32-bit word a pixel: alpha, red, green,
// blue from the top byte) into the canvas's blue, green, red: each divided by
// alpha as cairo's own PNG writer divides it, 0 where alpha is 0.
void UnpremultiplyRow(const std::uint8_t* from, std::uint8_t* to, std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x, from += 4, to += 3) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, from, sizeof pixel);
        const std::uint32_t alpha = pixel >> 24;
        const std::uint32_t blue = pixel & 0xFF;
        const std::uint32_t green = (pixel >> 8) & 0xFF;
        const std::uint32_t red = (pixel >> 16) & 0xFF;
        if (alpha == 0xFF) {
            to[0] = static_cast<std::uint8_t>(blue);
            to[1] = static_cast<std::uint8_t>(green);
            to[2] = static_cast<std::uint8_t>(red);
        } else if (alpha == 0) {
            to[0] = to[1] = to[2] = 0;
        } else {
            const auto divide = [alpha](std::uint32_t value) {
                return static_cast<std::uint8_t>(std::min<std::uint32_t>(0xFF, (value * 0xFF + alpha / 2) / alpha));
            };
            to[0] = divide(blue);
            to[1] = divide(green);
            to[2] = divide(red);
        }
    }
}

// Renders the document whole onto memory, an ARGB32 surface of width x height
// with rows of stride bytes, its viewport the unrounded size.
bool Render(RsvgHandle* handle, const Size& size, SurfaceMemory& memory, std::int32_t width, std::int32_t height,
            std::int32_t stride)
{
    const Surface surface(
        Cairo().image_surface_create_for_data(memory.Data(), CAIRO_FORMAT_ARGB32, width, height, stride));
    if (Cairo().surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    const Context cr(Cairo().create(surface.get()));
    if (Cairo().status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    const RsvgRectangle viewport{0, 0, size.width, size.height};
    GError* failure = nullptr;
    const bool drawn = Rsvg().handle_render_document(handle, cr.get(), &viewport, &failure);
    const Error error(failure);
    Cairo().surface_flush(surface.get());
    return drawn && !error && Cairo().status(cr.get()) == CAIRO_STATUS_SUCCESS;
}

} // namespace

bool SvgDecoderLoaded(std::string* why)
{
    return LoadSvgLibraries(why);
}

bool DecodeSvg(Bytes bytes, PictureCanvas& canvas)
{
    const Handle handle = Load(bytes);
    if (!handle)
        return false;
    const Size size = NaturalSize(handle.get());
    const std::int64_t width = PixelsOf(size.width, kMaxSurfaceSide);
    const std::int64_t height = PixelsOf(size.height, kMaxSurfaceSide);
    // Refused before any surface is made: no size, or one past the budget.
    if (width == 0 || height == 0 ||
        !FitsPreviewBudget(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return false;
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    const std::int32_t stride = Cairo().format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    if (stride < w * 4)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(stride);

    // The whole picture at once: rendered in bands, librsvg would lay out text
    // and run filters again for every band (three to four times the time of
    // one render), and a gradient would come out a step different in places.
    SurfaceMemory memory;
    if (!memory.Allocate(rowBytes * static_cast<std::size_t>(h)) || !Render(handle.get(), size, memory, w, h, stride))
        return false;
    if (!canvas.Begin(w, h))
        return false;
    for (std::int32_t y = 0; y < h; ++y) {
        UnpremultiplyRow(memory.Data() + rowBytes * static_cast<std::size_t>(y), canvas.Row(y), w);
        if ((y + 1) % kRowsPerRelease == 0)
            memory.ReleaseBefore(rowBytes * static_cast<std::size_t>(y + 1));
    }
    return true;
}

std::optional<PictureFacts> ReadSvgFacts(Bytes bytes)
{
    const Handle handle = Load(bytes);
    if (!handle)
        return std::nullopt;
    const Size size = NaturalSize(handle.get());
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    const std::int64_t width = PixelsOf(size.width, kMaxSide);
    const std::int64_t height = PixelsOf(size.height, kMaxSide);
    if (width == 0 || height == 0)
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Svg;
    facts.width = static_cast<std::uint32_t>(width);
    facts.height = static_cast<std::uint32_t>(height);
    facts.frames = 1;
    return facts;
}
