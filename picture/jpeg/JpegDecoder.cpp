#include "JpegDecoder.h"

bool JpegDecoderLoaded(std::string* why)
{
    if (why)
        *why = "not built yet";
    return false;
}

bool DecodeJpeg(std::span<const unsigned char>, PictureCanvas&) { return false; }

std::optional<PictureFacts> ReadJpegFacts(std::span<const unsigned char>) { return std::nullopt; }
