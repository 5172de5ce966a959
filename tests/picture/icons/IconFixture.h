#pragma once
// Small BMP, icon bitmap, ICO and PNG pictures built byte by byte for the
// tests of the icons room, and the pixels of a decoded canvas.

#include "PictureCanvas.h"

#include "BmpDecoder.h"
#include "IcoDecoder.h"

#include <png.h>

#include <array>
#include <cstdint>
#include <vector>

namespace iconfixture {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Rows of pixel values (palette indices, or 16-, 24- or 32-bit pixels) in
// the order they are stored, packed at bitCount bits a pixel (the first
// pixel in the high bits of a byte, wider pixels little-endian), each row
// padded to 4 bytes.
inline Bytes Pack(int bitCount, const std::vector<std::vector<std::uint32_t>>& rows)
{
    Bytes out;
    for (const auto& row : rows) {
        const std::size_t start = out.size();
        if (bitCount < 8) {
            const int perByte = 8 / bitCount;
            for (std::size_t x = 0; x < row.size(); x += perByte) {
                unsigned value = 0;
                for (int i = 0; i < perByte; ++i)
                    value |= (x + i < row.size() ? row[x + i] : 0) << (8 - bitCount * (i + 1));
                out.push_back(static_cast<unsigned char>(value));
            }
        } else {
            for (const std::uint32_t pixel : row)
                for (int i = 0; i < bitCount / 8; ++i)
                    out.push_back(static_cast<unsigned char>(pixel >> (8 * i)));
        }
        while ((out.size() - start) % 4 != 0)
            out.push_back(0);
    }
    return out;
}

// height rows of width pixels, every one value.
inline std::vector<std::vector<std::uint32_t>> Filled(std::int32_t width, std::int32_t height, std::uint32_t value)
{
    const std::vector<std::uint32_t> row(std::size_t(width), value);
    return std::vector<std::vector<std::uint32_t>>(std::size_t(height), row);
}

// What a bitmap says of itself; the tests change a field to damage it.
struct DibFields {
    std::uint32_t headerBytes = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: stored top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<std::uint32_t> masks;  // in the header from 52 bytes on, after it at 40
    std::vector<std::uint32_t> palette;  // 0xRRGGBB
    Bytes pixels;
};

inline std::size_t PaletteEntryBytes(const DibFields& s) { return s.headerBytes == 12 ? 3 : 4; }

// The info header with its masks and colour table.
inline Bytes DibHeaders(const DibFields& s)
{
    Bytes b;
    Put32(b, s.headerBytes);
    if (s.headerBytes == 12) {
        Put16(b, static_cast<std::uint32_t>(s.width));
        Put16(b, static_cast<std::uint32_t>(s.height));
    } else {
        Put32(b, static_cast<std::uint32_t>(s.width));
        Put32(b, static_cast<std::uint32_t>(s.height));
    }
    Put16(b, s.planes);
    Put16(b, s.bitCount);
    if (s.headerBytes > 16) {
        Put32(b, s.compression);
        for (int i = 0; i < 3; ++i)
            Put32(b, 0);  // image size, resolution
        Put32(b, s.coloursUsed);
        Put32(b, 0);
    }
    for (std::size_t i = 0; s.headerBytes >= 52 && i < s.masks.size() && b.size() < s.headerBytes; ++i)
        Put32(b, s.masks[i]);
    b.resize(s.headerBytes, 0);
    if (s.headerBytes == 40)
        for (const std::uint32_t mask : s.masks)
            Put32(b, mask);
    for (const std::uint32_t rgb : s.palette) {
        b.push_back(static_cast<unsigned char>(rgb));
        b.push_back(static_cast<unsigned char>(rgb >> 8));
        b.push_back(static_cast<unsigned char>(rgb >> 16));
        if (PaletteEntryBytes(s) == 4)
            b.push_back(0);
    }
    return b;
}

// A BMP file: "BM", the file header, the headers, then the pixels.
inline Bytes MakeBmp(const DibFields& s)
{
    const Bytes headers = DibHeaders(s);
    Bytes b = {'B', 'M'};
    Put32(b, static_cast<std::uint32_t>(14 + headers.size() + s.pixels.size()));
    Put32(b, 0);
    Put32(b, static_cast<std::uint32_t>(14 + headers.size()));
    b.insert(b.end(), headers.begin(), headers.end());
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}
inline constexpr std::size_t kPixelsAtField = 10;

// An icon's bitmap image: its header's height twice the image's, the image's
// rows (s.pixels), then the AND mask's rows (stored bottom-up, 1 = masked).
inline Bytes IconBitmap(DibFields s, const std::vector<std::vector<std::uint32_t>>& maskRows)
{
    s.height *= 2;
    Bytes b = DibHeaders(s);
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    const Bytes mask = Pack(1, maskRows);
    b.insert(b.end(), mask.begin(), mask.end());
    return b;
}

// An ICO file of the images, in order, after the directory. The directory's
// width, height and bit count bytes are left 0: the decoder reads the
// image's own header.
inline Bytes MakeIco(const std::vector<Bytes>& images)
{
    Bytes b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(images.size()));
    std::size_t offset = 6 + 16 * images.size();
    for (const Bytes& image : images) {
        for (int i = 0; i < 8; ++i)
            b.push_back(0);
        Put32(b, static_cast<std::uint32_t>(image.size()));
        Put32(b, static_cast<std::uint32_t>(offset));
        offset += image.size();
    }
    for (const Bytes& image : images)
        b.insert(b.end(), image.begin(), image.end());
    return b;
}
inline std::size_t IcoEntry(std::size_t index) { return 6 + 16 * index; }

// An 8-bit RGB PNG of one colour, written by libpng.
inline Bytes SolidPng(int width, int height, std::uint32_t rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)});
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    png.resize(size);
    return png;
}

// The canvas's pixels, top row first, as 0xRRGGBB.
inline std::vector<std::uint32_t> Pixels(PictureCanvas& canvas)
{
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < canvas.Height(); ++y) {
        const std::uint8_t* row = canvas.Row(y);
        for (std::int32_t x = 0; x < canvas.Width(); ++x, row += 3)
            out.push_back(std::uint32_t{row[2]} << 16 | std::uint32_t{row[1]} << 8 | row[0]);
    }
    return out;
}

// What the BMP and ICO tests share: colours as the canvas shows them, the
// compressions' numbers, a little-endian field, either kind's decode.
constexpr std::uint32_t K = 0x000000;  // black: undrawn, masked, or an index past the table
constexpr std::uint32_t R = 0xFF0000;
constexpr std::uint32_t G = 0x00FF00;
constexpr std::uint32_t B = 0x0000FF;
constexpr std::uint32_t W = 0xFFFFFF;
constexpr std::uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitfields = 3, kBmpAlphaBitfields = 6;

inline std::uint32_t Le32At(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

inline bool DecodeKind(bool ico, std::span<const unsigned char> bytes, PictureCanvas& canvas, std::string* why = nullptr)
{
    return ico ? DecodeIco(bytes, canvas, why) : DecodeBmp(bytes, canvas, why);
}
inline std::optional<PictureFacts> FactsOf(bool ico, std::span<const unsigned char> bytes) { return ico ? ReadIcoFacts(bytes) : ReadBmpFacts(bytes); }


} // namespace iconfixture
