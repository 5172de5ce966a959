#include "AvifDecoder.h"

bool AvifDecoderLoaded(std::string* why)
{
    if (why)
        *why = "not built yet";
    return false;
}

bool DecodeAvif(std::span<const unsigned char>, PictureCanvas&) { return false; }

std::optional<PictureFacts> ReadAvifFacts(std::span<const unsigned char>) { return std::nullopt; }
