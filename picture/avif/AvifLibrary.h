#pragma once
// libavif, loaded the first time an AVIF is decoded or its facts are read: a
// list, an export or a start of the window need not load it (nor the AV1
// decoders it brings). Its header gives the types, the structures' layout and
// the constants; the functions are called through Avif().

#include <avif/avif.h>

#include <string>

struct AvifFunctions {
    decltype(&avifDecoderCreate) decoder_create = nullptr;
    decltype(&avifDecoderDestroy) decoder_destroy = nullptr;
    decltype(&avifDecoderNextImage) decoder_next_image = nullptr;
    decltype(&avifDecoderParse) decoder_parse = nullptr;
    decltype(&avifDecoderSetIOMemory) decoder_set_io_memory = nullptr;
    decltype(&avifImageCreateEmpty) image_create_empty = nullptr;
    decltype(&avifImageDestroy) image_destroy = nullptr;
    decltype(&avifImageSetViewRect) image_set_view_rect = nullptr;
    decltype(&avifImageYUVToRGB) image_yuv_to_rgb = nullptr;
    decltype(&avifRGBImageSetDefaults) rgb_image_set_defaults = nullptr;
};

// Loads libavif once for the process; null, with *why naming the Debian
// package to install, when it cannot be loaded.
const AvifFunctions* LoadAvif(std::string* why = nullptr);

// The loaded functions: only for code reached through a successful LoadAvif().
const AvifFunctions& Avif();
