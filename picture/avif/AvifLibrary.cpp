/*
 * Looks up ten libavif functions by name in its shared library and fills an AvifFunctions table
 * with them, through LoadOnce and this file's Bind. LoadAvif gives the table or null, and Avif
 * gives the table without loading.
 */
#include "AvifLibrary.h"

#include "SharedLibrary.h"

namespace {

bool Bind(const SharedLibrary& library, AvifFunctions& f, std::string* why)
{
    // The && chain stops at the first name that cannot be bound, so the names after it are not
    // looked up.
    return library.Bind(f.decoder_create, "avifDecoderCreate", why) &&
           library.Bind(f.decoder_destroy, "avifDecoderDestroy", why) &&
           library.Bind(f.decoder_next_image, "avifDecoderNextImage", why) &&
           library.Bind(f.decoder_parse, "avifDecoderParse", why) &&
           library.Bind(f.decoder_set_io_memory, "avifDecoderSetIOMemory", why) &&
           library.Bind(f.image_create_empty, "avifImageCreateEmpty", why) &&
           library.Bind(f.image_destroy, "avifImageDestroy", why) &&
           library.Bind(f.image_set_view_rect, "avifImageSetViewRect", why) &&
           library.Bind(f.image_yuv_to_rgb, "avifImageYUVToRGB", why) &&
           library.Bind(f.rgb_image_set_defaults, "avifRGBImageSetDefaults", why);
}

const LoadedLibrary<AvifFunctions>& Library()
{
    // The soname of the 0.11 series, whose structures the header describes.
    return LoadOnce<AvifFunctions>("libavif.so.15", "libavif15", Bind);
}

} // namespace

const AvifFunctions* LoadAvif(std::string* why)
{
    return Library().Get(why);
}

const AvifFunctions& Avif()
{
    // This does not load the library: callers such as ParseAvif reach it only after LoadAvif has
    // succeeded.
    return Library().functions;
}
