#pragma once
// What a PNG's headers say: its size from IHDR and, for an animated PNG, its
// frame count from acTL. Read by hand: no library is loaded to describe one.

#include "PictureFacts.h"

#include <optional>
#include <span>

std::optional<PictureFacts> ReadPngFacts(std::span<const unsigned char> bytes);
