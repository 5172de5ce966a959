#include "IcoDecoder.h"

bool DecodeIco(std::span<const unsigned char>, PictureCanvas&) { return false; }

std::optional<PictureFacts> ReadIcoFacts(std::span<const unsigned char>) { return std::nullopt; }
