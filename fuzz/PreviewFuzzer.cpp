// libFuzzer entry for the preview: any bytes, as the content of a cached
// file, go through the same decode, bitmap and paint as a file would.

#include "DrawingSurface.h"
#include "PictureBox.h"
#include "modPNG.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::uint32_t Crc32(const unsigned char* data, std::size_t length, std::uint32_t crc = 0xffffffffu)
{
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Mutations nearly always break a chunk's CRC, and libpng then stops at the
// first chunk. Rewriting the CRCs of every whole chunk lets the mutated
// contents reach the decoder; broken CRCs themselves are covered by tests.
void MendChunkCrcs(std::vector<unsigned char>& data)
{
    std::size_t at = 8;
    while (at + 12 <= data.size()) {
        const std::size_t length = std::size_t{data[at]} << 24 | std::size_t{data[at + 1]} << 16 |
                                   std::size_t{data[at + 2]} << 8 | std::size_t{data[at + 3]};
        if (length > data.size() - at - 12)
            break;
        const std::uint32_t crc = ~Crc32(&data[at + 4], length + 4);
        unsigned char* stored = &data[at + 8 + length];
        stored[0] = static_cast<unsigned char>(crc >> 24);
        stored[1] = static_cast<unsigned char>(crc >> 16);
        stored[2] = static_cast<unsigned char>(crc >> 8);
        stored[3] = static_cast<unsigned char>(crc);
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One box for the whole run, as the window keeps its preview box.
    static platform::PictureBox box;
    std::vector<unsigned char> bytes(data, data + size);
    MendChunkCrcs(bytes);

    const int objects = platform::LiveObjectCount();
    const int dcs = platform::LiveDCCount();
    const bool shown = modPNG::LoadPngPreviewFromMemory(bytes, box);
    // Every path releases what it made, and a shown picture fills the box.
    if (platform::LiveObjectCount() != objects || platform::LiveDCCount() != dcs)
        std::abort();
    if (shown && (box.WidthPixels() <= 0 || box.HeightPixels() <= 0))
        std::abort();
    return 0;
}
