#include "SvgDecoder.h"

bool SvgDecoderLoaded(std::string* why)
{
    if (why)
        *why = "not built yet";
    return false;
}

bool DecodeSvg(std::span<const unsigned char>, PictureCanvas&) { return false; }

std::optional<PictureFacts> ReadSvgFacts(std::span<const unsigned char>) { return std::nullopt; }
