/*
 * Reads a PNG's size from IHDR and, when an acTL chunk comes before the first IDAT, its frame
 * count. Both are taken straight from the bytes.
 */
#include "PngFacts.h"

#include "ByteOrder.h"
#include "PictureSniff.h"

#include <cstring>

namespace {

using platform::LoadBe32;

// Chunks looked at for an acTL before the image data; it must come before IDAT.
constexpr int kMaxChunksBeforeData = 64;

} // namespace

std::optional<PictureFacts> ReadPngFacts(std::span<const unsigned char> bytes)
{
    // Signature, then IHDR: length 13, type, width, height.
    if (bytes.size() < 33 || std::memcmp(bytes.data(), PngSignature.data(), PngSignature.size()) != 0 ||
        LoadBe32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Png;
    facts.width = LoadBe32(bytes.data() + 16);
    facts.height = LoadBe32(bytes.data() + 20);
    if (facts.width == 0 || facts.height == 0 || facts.width > 0x7FFFFFFF || facts.height > 0x7FFFFFFF)
        return std::nullopt;
    std::size_t at = 33;
    // Each chunk has 12 bytes besides its data: length, type and CRC. The walk stops at IDAT,
    // after 64 chunks, or where the bytes end, and the frame count stays 1.
    for (int i = 0; i < kMaxChunksBeforeData && at + 12 <= bytes.size(); ++i) {
        const std::uint32_t length = LoadBe32(bytes.data() + at);
        const unsigned char* type = bytes.data() + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0)
            break;
        // The first field of acTL is the frame count; a count of 0 keeps the default of 1.
        if (std::memcmp(type, "acTL", 4) == 0 && length == 8 && at + 16 <= bytes.size()) {
            const std::uint32_t frames = LoadBe32(bytes.data() + at + 8);
            if (frames >= 1)
                facts.frames = frames;
            break;
        }
        // Checked before advancing so that a length running past the data stops the walk instead
        // of moving beyond it.
        if (length > bytes.size() - at - 12)
            break;
        at += 12 + std::size_t{length};
    }
    return facts;
}
