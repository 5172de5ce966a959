#include "SvgRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Bytes = std::span<const unsigned char>;

// Lengths in inches, centimetres and the like become pixels at the resolution
// rsvg-convert and browsers take (librsvg's own default for a handle is 90).
constexpr double kDotsPerInch = 96;
// Rows moved out between two givings back of the surface's rows.
constexpr std::int32_t kRowsPerRelease = 64;
// A gzip stream's first bytes. librsvg inflates such input, without bound; an
// SVG sent compressed says so in its Content-Encoding, which the cache reader
// undoes before the picture gets here, so compressed input is refused.
constexpr unsigned char kGzipMagic[] = {0x1F, 0x8B};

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
// blue from the top byte) into blue, green, red: each divided by alpha as
// cairo's own PNG writer divides it, 0 where alpha is 0.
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

} // namespace

void SvgDocument::HandleUnref::operator()(RsvgHandle* handle) const
{
    Gobject().object_unref(handle);
}

// Parsed with librsvg's limits on elements and nesting (no
// RSVG_HANDLE_FLAG_UNLIMITED) and with no base file or address: librsvg then
// loads nothing from outside the document (only data: addresses inside it).
std::optional<SvgDocument> SvgDocument::Parse(Bytes bytes)
{
    const bool gzipped = bytes.size() >= sizeof kGzipMagic &&
                         std::equal(std::begin(kGzipMagic), std::end(kGzipMagic), bytes.begin());
    if (bytes.empty() || gzipped)
        return std::nullopt;
    if (!LoadSvgLibraries())
        return std::nullopt;
    GError* failure = nullptr;
    Handle handle(Rsvg().handle_new_from_data(bytes.data(), bytes.size(), &failure));
    const Error error(failure);
    if (!handle || error)
        return std::nullopt;
    Rsvg().handle_set_dpi(handle.get(), kDotsPerInch);
    return SvgDocument(std::move(handle));
}

SvgPixelSize SvgDocument::PixelSize(std::int64_t maxSide) const
{
    const Size size = NaturalSize(handle_.get());
    const std::int64_t width = PixelsOf(size.width, maxSide);
    const std::int64_t height = PixelsOf(size.height, maxSide);
    if (width == 0 || height == 0)
        return {};
    return {width, height};
}

// The whole picture at once: rendered in bands, librsvg would lay out text and
// run filters again for every band (three to four times the time of one
// render), and a gradient would come out a step different in places.
bool SvgDocument::Render(SvgPixelSize size)
{
    if (surface_ || size.width <= 0 || size.height <= 0)
        return false;
    const auto w = static_cast<std::int32_t>(size.width);
    const auto h = static_cast<std::int32_t>(size.height);
    const std::int32_t stride = Cairo().format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    if (stride < w * 4)
        return false;
    auto memory = std::make_unique<SurfaceMemory>();
    if (!memory->Allocate(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)))
        return false;
    const Surface surface(Cairo().image_surface_create_for_data(memory->Data(), CAIRO_FORMAT_ARGB32, w, h, stride));
    if (Cairo().surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    const Context cr(Cairo().create(surface.get()));
    if (Cairo().status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    // The viewport is the unrounded size: a partly covered last pixel shows
    // as rsvg-convert shows it.
    const Size natural = NaturalSize(handle_.get());
    const RsvgRectangle viewport{0, 0, natural.width, natural.height};
    GError* failure = nullptr;
    const bool drawn = Rsvg().handle_render_document(handle_.get(), cr.get(), &viewport, &failure);
    const Error error(failure);
    Cairo().surface_flush(surface.get());
    if (!drawn || error || Cairo().status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    surface_ = std::move(memory);
    width_ = w;
    rowBytes_ = static_cast<std::size_t>(stride);
    return true;
}

void SvgDocument::TakeRow(std::int32_t y, std::uint8_t* to)
{
    UnpremultiplyRow(surface_->Data() + rowBytes_ * static_cast<std::size_t>(y), to, width_);
    if ((y + 1) % kRowsPerRelease == 0)
        surface_->ReleaseBefore(rowBytes_ * static_cast<std::size_t>(y + 1));
}
