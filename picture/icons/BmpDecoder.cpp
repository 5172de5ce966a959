#include "BmpDecoder.h"

bool DecodeBmp(std::span<const unsigned char>, PictureCanvas&) { return false; }

std::optional<PictureFacts> ReadBmpFacts(std::span<const unsigned char>) { return std::nullopt; }
