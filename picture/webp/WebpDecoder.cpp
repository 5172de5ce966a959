#include "WebpDecoder.h"

bool WebpDecoderLoaded(std::string* why)
{
    if (why)
        *why = "not built yet";
    return false;
}

bool DecodeWebp(std::span<const unsigned char>, PictureCanvas&) { return false; }

std::optional<PictureFacts> ReadWebpFacts(std::span<const unsigned char>) { return std::nullopt; }
