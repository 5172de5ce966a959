#pragma once
// libpng, loaded the first time a picture is previewed: a list, an export or
// a start of the window decodes nothing and need not load or bind it. Its
// header gives the types and constants; the functions are called through
// Png().

#include <png.h>

#include <csetjmp>
#include <string>

struct PngFunctions {
    decltype(&png_create_info_struct) create_info_struct = nullptr;
    decltype(&png_create_read_struct) create_read_struct = nullptr;
    decltype(&png_destroy_read_struct) destroy_read_struct = nullptr;
    decltype(&png_error) error = nullptr;
    decltype(&png_get_IHDR) get_IHDR = nullptr;
    decltype(&png_get_bit_depth) get_bit_depth = nullptr;
    decltype(&png_get_channels) get_channels = nullptr;
    decltype(&png_get_color_type) get_color_type = nullptr;
    decltype(&png_get_current_pass_number) get_current_pass_number = nullptr;
    decltype(&png_get_current_row_number) get_current_row_number = nullptr;
    decltype(&png_get_image_height) get_image_height = nullptr;
    decltype(&png_get_image_width) get_image_width = nullptr;
    decltype(&png_get_io_chunk_type) get_io_chunk_type = nullptr;
    decltype(&png_get_io_ptr) get_io_ptr = nullptr;
    decltype(&png_get_io_state) get_io_state = nullptr;
    decltype(&png_get_rowbytes) get_rowbytes = nullptr;
    decltype(&png_get_valid) get_valid = nullptr;
    decltype(&png_longjmp) longjmp = nullptr;
    decltype(&png_read_end) read_end = nullptr;
    decltype(&png_read_image) read_image = nullptr;
    decltype(&png_read_info) read_info = nullptr;
    decltype(&png_read_update_info) read_update_info = nullptr;
    decltype(&png_set_bgr) set_bgr = nullptr;
    decltype(&png_set_chunk_cache_max) set_chunk_cache_max = nullptr;
    decltype(&png_set_chunk_malloc_max) set_chunk_malloc_max = nullptr;
    decltype(&png_set_expand) set_expand = nullptr;
    decltype(&png_set_gray_to_rgb) set_gray_to_rgb = nullptr;
    decltype(&png_set_interlace_handling) set_interlace_handling = nullptr;
    decltype(&png_set_keep_unknown_chunks) set_keep_unknown_chunks = nullptr;
    decltype(&png_set_longjmp_fn) set_longjmp_fn = nullptr;
    decltype(&png_set_read_fn) set_read_fn = nullptr;
    decltype(&png_set_scale_16) set_scale_16 = nullptr;
    decltype(&png_set_sig_bytes) set_sig_bytes = nullptr;
    decltype(&png_set_strip_alpha) set_strip_alpha = nullptr;
    decltype(&png_set_user_limits) set_user_limits = nullptr;
    decltype(&png_sig_cmp) sig_cmp = nullptr;
};

// Loads libpng once for the process; null, with *why naming the Debian
// package to install, when it cannot be loaded.
const PngFunctions* LoadPng(std::string* why = nullptr);

// The loaded functions: only for code reached through a successful LoadPng().
const PngFunctions& Png();

// libpng's png_jmpbuf, through the loaded library.
inline std::jmp_buf& PngJumpBuffer(png_structp png)
{
    return *Png().set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf));
}
