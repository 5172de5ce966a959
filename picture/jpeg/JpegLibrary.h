#pragma once
// libjpeg-turbo (Debian's libjpeg62-turbo), loaded the first time a JPEG is
// decoded: a list, an export or a PNG preview need not load or bind it. Its
// header gives the types and constants; the functions are called through
// Jpeg().

#include <cstddef>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers

#include <jpeglib.h>

#include <string>

struct JpegFunctions {
    decltype(&jpeg_std_error) std_error = nullptr;
    decltype(&jpeg_CreateDecompress) create_decompress = nullptr;
    decltype(&jpeg_destroy_decompress) destroy_decompress = nullptr;
    decltype(&jpeg_mem_src) mem_src = nullptr;
    decltype(&jpeg_save_markers) save_markers = nullptr;
    decltype(&jpeg_read_header) read_header = nullptr;
    decltype(&jpeg_has_multiple_scans) has_multiple_scans = nullptr;
    decltype(&jpeg_start_decompress) start_decompress = nullptr;
    decltype(&jpeg_read_scanlines) read_scanlines = nullptr;
};

// Loads libjpeg-turbo once for the process; null, with *why naming the Debian
// package to install, when it cannot be loaded.
const JpegFunctions* LoadJpeg(std::string* why = nullptr);

// The loaded functions: only for code reached through a successful LoadJpeg().
const JpegFunctions& Jpeg();
