/*
 * Binds the functions the SVG preview calls from librsvg, GLib, GObject and cairo into tables of
 * function pointers. Each library has an accessor that hands LoadOnce its soname, the Debian
 * package that ships it and a binder. LoadSvgLibraries loads the four in a fixed order, and
 * Rsvg(), Glib(), Gobject() and Cairo() return their tables.
 */
#include "SvgLibrary.h"

#include "SharedLibrary.h"

namespace {

// The && chain stops at the first Bind that fails, so the fields after it stay nullptr and the
// result is false.
bool BindRsvg(const SharedLibrary& library, RsvgFunctions& f, std::string* why)
{
    return library.Bind(f.handle_get_dimensions, "rsvg_handle_get_dimensions", why) &&
           library.Bind(f.handle_get_intrinsic_dimensions, "rsvg_handle_get_intrinsic_dimensions", why) &&
           library.Bind(f.handle_get_intrinsic_size_in_pixels, "rsvg_handle_get_intrinsic_size_in_pixels", why) &&
           library.Bind(f.handle_new_from_data, "rsvg_handle_new_from_data", why) &&
           library.Bind(f.handle_render_document, "rsvg_handle_render_document", why) &&
           library.Bind(f.handle_set_dpi, "rsvg_handle_set_dpi", why);
}

bool BindGlib(const SharedLibrary& library, GlibFunctions& f, std::string* why)
{
    return library.Bind(f.error_free, "g_error_free", why);
}

bool BindGobject(const SharedLibrary& library, GobjectFunctions& f, std::string* why)
{
    return library.Bind(f.object_unref, "g_object_unref", why);
}

bool BindCairo(const SharedLibrary& library, CairoFunctions& f, std::string* why)
{
    return library.Bind(f.create, "cairo_create", why) && library.Bind(f.destroy, "cairo_destroy", why) &&
           library.Bind(f.format_stride_for_width, "cairo_format_stride_for_width", why) &&
           library.Bind(f.image_surface_create_for_data, "cairo_image_surface_create_for_data", why) &&
           library.Bind(f.status, "cairo_status", why) &&
           library.Bind(f.surface_destroy, "cairo_surface_destroy", why) &&
           library.Bind(f.surface_flush, "cairo_surface_flush", why) &&
           library.Bind(f.surface_status, "cairo_surface_status", why);
}

// The second argument is the package named in *why. GLib and GObject both give libglib2.0-0
// because both sonames ship in that one package.
const LoadedLibrary<RsvgFunctions>& RsvgLibrary()
{
    return LoadOnce<RsvgFunctions>("librsvg-2.so.2", "librsvg2-2", BindRsvg);
}
const LoadedLibrary<GlibFunctions>& GlibLibrary()
{
    return LoadOnce<GlibFunctions>("libglib-2.0.so.0", "libglib2.0-0", BindGlib);
}
const LoadedLibrary<GobjectFunctions>& GobjectLibrary()
{
    return LoadOnce<GobjectFunctions>("libgobject-2.0.so.0", "libglib2.0-0", BindGobject);
}
const LoadedLibrary<CairoFunctions>& CairoLibrary()
{
    return LoadOnce<CairoFunctions>("libcairo.so.2", "libcairo2", BindCairo);
}

} // namespace

// Short-circuit order matters: when librsvg fails, the other three are never tried, so *why names
// librsvg's package rather than a later one.
bool LoadSvgLibraries(std::string* why)
{
    // librsvg first: it is the one a machine without SVG support lacks.
    return RsvgLibrary().Get(why) != nullptr && GlibLibrary().Get(why) != nullptr &&
           GobjectLibrary().Get(why) != nullptr && CairoLibrary().Get(why) != nullptr;
}

// Goes through the same LoadOnce call as LoadSvgLibraries. The table it returns has null fields
// when that load or bind failed.
const RsvgFunctions& Rsvg()
{
    return RsvgLibrary().functions;
}

const GlibFunctions& Glib()
{
    return GlibLibrary().functions;
}

const GobjectFunctions& Gobject()
{
    return GobjectLibrary().functions;
}

const CairoFunctions& Cairo()
{
    return CairoLibrary().functions;
}
