#include "GifDecoder.h"

bool GifDecoderLoaded(std::string* why)
{
    if (why)
        *why = "not built yet";
    return false;
}

bool DecodeGif(std::span<const unsigned char>, PictureCanvas&) { return false; }

std::optional<PictureFacts> ReadGifFacts(std::span<const unsigned char>) { return std::nullopt; }
