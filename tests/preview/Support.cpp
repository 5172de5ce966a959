#include "Support.h"

#include <zlib.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>

namespace previewtest {

Bytes Signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}; }

namespace {
void PutBig32(Bytes& out, std::uint32_t value)
{
    const unsigned char big[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    out.insert(out.end(), big, big + 4);
}
} // namespace

Bytes Chunk(const char (&type)[5], const Bytes& data)
{
    Bytes out;
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty())
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    PutBig32(out, static_cast<std::uint32_t>(crc));
    return out;
}

Bytes Ihdr(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace)
{
    Bytes data;
    PutBig32(data, width);
    PutBig32(data, height);
    data.push_back(static_cast<unsigned char>(bitDepth));
    data.push_back(static_cast<unsigned char>(colorType));
    data.push_back(0); // deflate
    data.push_back(0); // adaptive filtering
    data.push_back(static_cast<unsigned char>(interlace));
    return Chunk("IHDR", data);
}

Bytes Deflate(const Bytes& data, std::uint64_t zeros)
{
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit failed");
    Bytes out;
    unsigned char buffer[1 << 16];
    const Bytes zeroBlock(1 << 20, 0);
    const auto pump = [&](const unsigned char* in, std::size_t length, int flush) {
        z.next_in = const_cast<unsigned char*>(in);
        z.avail_in = static_cast<uInt>(length);
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    pump(data.data(), data.size(), Z_NO_FLUSH);
    while (zeros > 0) {
        const std::size_t piece = zeros < zeroBlock.size() ? static_cast<std::size_t>(zeros) : zeroBlock.size();
        pump(zeroBlock.data(), piece, Z_NO_FLUSH);
        zeros -= piece;
    }
    pump(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes RawRgbPng(std::uint32_t width, std::uint32_t height, std::uint64_t extraZeros)
{
    Bytes raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        for (std::uint32_t x = 0; x < width; ++x) {
            raw.push_back(static_cast<unsigned char>(x));
            raw.push_back(static_cast<unsigned char>(y));
            raw.push_back(static_cast<unsigned char>(x ^ y));
        }
    }
    return Concat({Signature(), Ihdr(width, height, 8, 2), Chunk("IDAT", Deflate(raw, extraZeros)),
                   Chunk("IEND", {})});
}

int OpenFileCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace previewtest
