/*
 * Binds each libpng function in PngFunctions from a shared library by its exported name, through
 * LoadOnce. LoadPng reports whether that worked. Png hands the bound table to code that already
 * passed LoadPng.
 */
#include "PngLibrary.h"

#include "SharedLibrary.h"

namespace {

bool Bind(const SharedLibrary& library, PngFunctions& f, std::string* why)
{
    // Symbols are bound in turn, and && stops at the first that fails, so Bind returns false and
    // later fields stay null. Every field of PngFunctions needs a line here, or it stays null
    // after a successful load.
    return library.Bind(f.create_info_struct, "png_create_info_struct", why) &&
           library.Bind(f.create_read_struct, "png_create_read_struct", why) &&
           library.Bind(f.destroy_read_struct, "png_destroy_read_struct", why) &&
           library.Bind(f.error, "png_error", why) &&
           library.Bind(f.get_IHDR, "png_get_IHDR", why) &&
           library.Bind(f.get_bit_depth, "png_get_bit_depth", why) &&
           library.Bind(f.get_channels, "png_get_channels", why) &&
           library.Bind(f.get_color_type, "png_get_color_type", why) &&
           library.Bind(f.get_current_pass_number, "png_get_current_pass_number", why) &&
           library.Bind(f.get_current_row_number, "png_get_current_row_number", why) &&
           library.Bind(f.get_image_height, "png_get_image_height", why) &&
           library.Bind(f.get_image_width, "png_get_image_width", why) &&
           library.Bind(f.get_io_chunk_type, "png_get_io_chunk_type", why) &&
           library.Bind(f.get_io_ptr, "png_get_io_ptr", why) &&
           library.Bind(f.get_io_state, "png_get_io_state", why) &&
           library.Bind(f.get_rowbytes, "png_get_rowbytes", why) &&
           library.Bind(f.get_valid, "png_get_valid", why) &&
           library.Bind(f.longjmp, "png_longjmp", why) &&
           library.Bind(f.read_end, "png_read_end", why) &&
           library.Bind(f.read_image, "png_read_image", why) &&
           library.Bind(f.read_info, "png_read_info", why) &&
           library.Bind(f.read_update_info, "png_read_update_info", why) &&
           library.Bind(f.set_bgr, "png_set_bgr", why) &&
           library.Bind(f.set_chunk_cache_max, "png_set_chunk_cache_max", why) &&
           library.Bind(f.set_chunk_malloc_max, "png_set_chunk_malloc_max", why) &&
           library.Bind(f.set_expand, "png_set_expand", why) &&
           library.Bind(f.set_gray_to_rgb, "png_set_gray_to_rgb", why) &&
           library.Bind(f.set_interlace_handling, "png_set_interlace_handling", why) &&
           library.Bind(f.set_keep_unknown_chunks, "png_set_keep_unknown_chunks", why) &&
           library.Bind(f.set_longjmp_fn, "png_set_longjmp_fn", why) &&
           library.Bind(f.set_read_fn, "png_set_read_fn", why) &&
           library.Bind(f.set_scale_16, "png_set_scale_16", why) &&
           library.Bind(f.set_sig_bytes, "png_set_sig_bytes", why) &&
           library.Bind(f.set_strip_alpha, "png_set_strip_alpha", why) &&
           library.Bind(f.set_user_limits, "png_set_user_limits", why) &&
           library.Bind(f.sig_cmp, "png_sig_cmp", why);
}

const LoadedLibrary<PngFunctions>& Library()
{
    // Both library names and the binder go to LoadOnce, which returns one shared LoadedLibrary
    // that LoadPng and Png read from.
    return LoadOnce<PngFunctions>("libpng16.so.16", "libpng16-16", Bind);
}

} // namespace

const PngFunctions* LoadPng(std::string* why)
{
    // Get gives the table, or null with why filled when loading failed.
    return Library().Get(why);
}

const PngFunctions& Png()
{
    // Returns the table without checking the load. After a failed load its pointers are null, so
    // calling one from a path that skipped LoadPng is not guarded here.
    return Library().functions;
}
