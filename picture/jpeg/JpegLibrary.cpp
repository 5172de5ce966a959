/*
 * Binds the libjpeg functions that the JPEG decoder calls, from the shared library given to
 * LoadOnce with its Debian package name; LoadJpeg reports whether loading succeeded, and Jpeg
 * hands out the bound table.
 */
#include "JpegLibrary.h"

#include "SharedLibrary.h"

namespace {

// The && chain stops at the first name that cannot be bound, so the later pointers are never
// bound.
bool Bind(const SharedLibrary& library, JpegFunctions& f, std::string* why)
{
    return library.Bind(f.std_error, "jpeg_std_error", why) &&
           library.Bind(f.create_decompress, "jpeg_CreateDecompress", why) &&
           library.Bind(f.destroy_decompress, "jpeg_destroy_decompress", why) &&
           library.Bind(f.mem_src, "jpeg_mem_src", why) &&
           library.Bind(f.save_markers, "jpeg_save_markers", why) &&
           library.Bind(f.read_header, "jpeg_read_header", why) &&
           library.Bind(f.has_multiple_scans, "jpeg_has_multiple_scans", why) &&
           library.Bind(f.start_decompress, "jpeg_start_decompress", why) &&
           library.Bind(f.read_scanlines, "jpeg_read_scanlines", why);
}

const LoadedLibrary<JpegFunctions>& Library()
{
    return LoadOnce<JpegFunctions>("libjpeg.so.62", "libjpeg62-turbo", Bind);
}

} // namespace

const JpegFunctions* LoadJpeg(std::string* why)
{
    return Library().Get(why);
}

// Returns the table without checking it, so callers need a successful LoadJpeg first.
const JpegFunctions& Jpeg()
{
    return Library().functions;
}
