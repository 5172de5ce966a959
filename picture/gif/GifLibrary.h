#pragma once
// giflib, loaded the first time a GIF is decoded: a list, an export or a
// start of the window decodes nothing and need not load it. Its header gives
// the types and constants; the functions are called through Gif().

#include <gif_lib.h>

#include <string>

struct GifFunctions {
    decltype(&DGifCloseFile) close_file = nullptr;
    decltype(&DGifGetExtension) get_extension = nullptr;
    decltype(&DGifGetExtensionNext) get_extension_next = nullptr;
    decltype(&DGifGetImageDesc) get_image_desc = nullptr;
    decltype(&DGifGetLine) get_line = nullptr;
    decltype(&DGifGetRecordType) get_record_type = nullptr;
    decltype(&DGifOpen) open = nullptr;
};

// Loads giflib once for the process; null, with *why naming the Debian
// package to install, when it cannot be loaded.
const GifFunctions* LoadGif(std::string* why = nullptr);

// The loaded functions: only for code reached through a successful LoadGif().
const GifFunctions& Gif();
