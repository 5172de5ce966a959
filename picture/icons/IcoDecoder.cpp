#include "IcoDecoder.h"

#include "DibReader.h"
#include "PictureSniff.h"
#include "PngFacts.h"
#include "modPNG.h"

#include <cstring>

namespace {

using dib::Bytes;

// The icon header: reserved 0, type 1 (an icon; 2 would be a cursor), the
// number of images; then a 16-byte directory entry for each image.
constexpr std::size_t kIconHeaderBytes = 6;
constexpr std::size_t kTypeField = 2;
constexpr std::size_t kCountField = 4;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint32_t kMaxImages = 255;
constexpr std::size_t kEntryBytes = 16;
// Of an entry: width, height (a byte each, 0 meaning 256), colours, reserved,
// planes, bit count, then the image's size and offset. The image's own header
// says its size and bit count, and is what is drawn, so only these are read.
constexpr std::size_t kEntrySizeField = 8;
constexpr std::size_t kEntryOffsetField = 12;

// Of a PNG: IHDR's bit depth and colour type, after the signature, the
// chunk's length and type, width and height (ReadPngFacts checks they are there).
constexpr std::size_t kPngBitDepthField = 24;
constexpr std::size_t kPngColourTypeField = 25;

constexpr const char* kNoMask = "an image's AND mask runs past its data";

// Alpha of a 32-bit bitmap image stored without bit fields.
constexpr std::uint32_t kAlphaByte = 0xFF000000;

// Bytes of a stored row of the AND mask: 1 bit a pixel, padded to 4 bytes.
std::uint64_t MaskStride(std::int32_t width) { return (std::uint64_t(width) + 31) / 32 * 4; }

struct IconImage {
    Bytes data;
    bool png = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitCount = 0;  // a PNG's bits per pixel: bit depth times channels
    // A bitmap's format (its height the image's, half the header's), its
    // rows and its AND mask (empty when it is not in the data), and whether
    // alpha is used instead of the mask (known for the chosen image only).
    dib::DibFormat format;
    Bytes rows;
    Bytes mask;
    bool alpha = false;
};

std::uint32_t PngChannels(std::uint8_t colourType)
{
    switch (colourType) {
    case 2: return 3;  // RGB
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 1;  // grey, palette
    }
}

// Any alpha that is not 0 in the image's rows: Windows then uses alpha and
// not the AND mask.
bool UsesAlpha(const dib::DibFormat& format, Bytes rows)
{
    if (format.bitCount != 32 || format.masks[3] == 0)
        return false;
    for (std::size_t at = 0; at + 4 <= rows.size(); at += 4) {
        if ((dib::Le32(rows, at) & format.masks[3]) != 0)
            return true;
    }
    return false;
}

// The image's own header: a PNG's IHDR or a bitmap's info header.
bool ReadImage(Bytes data, IconImage& image, std::string* why)
{
    image.data = data;
    image.png =
        data.size() >= PngSignature.size() && std::memcmp(data.data(), PngSignature.data(), PngSignature.size()) == 0;
    if (image.png) {
        const auto facts = ReadPngFacts(data);
        if (!facts)
            return Refuse(why, "an image's PNG header cannot be read");
        image.width = facts->width;
        image.height = facts->height;
        image.bitCount = std::uint32_t{data[kPngBitDepthField]} * PngChannels(data[kPngColourTypeField]);
        return true;
    }
    dib::DibFormat& format = image.format;
    if (!dib::ReadDibFormat(data, format, why))
        return false;
    // The header's rows are the image's and then its AND mask's.
    if (format.topDown)
        return Refuse(why, "an icon's bitmap is stored bottom-up only");
    if (format.height % 2 != 0)
        return Refuse(why, "an icon's bitmap height is not twice an image's");
    if (format.compression != dib::Compression::None && format.compression != dib::Compression::Bitfields)
        return Refuse(why, "an icon's bitmap is not compressed");
    format.height /= 2;
    if (format.bitCount == 32 && format.compression == dib::Compression::None)
        format.masks[3] = kAlphaByte;
    image.width = static_cast<std::uint32_t>(format.width);
    image.height = static_cast<std::uint32_t>(format.height);
    image.bitCount = format.bitCount;

    // Colour table, the image's rows, then its AND mask's, all within the
    // image's data.
    const std::uint64_t rowsAt = format.headerBytes + dib::PaletteBytes(format);
    const std::uint64_t rowBytes = dib::RowStride(format) * std::uint64_t(format.height);
    if (rowsAt > data.size() || rowBytes > data.size() - rowsAt)
        return Refuse(why, "an image's rows run past its data");
    image.rows = data.subspan(static_cast<std::size_t>(rowsAt), static_cast<std::size_t>(rowBytes));
    const std::uint64_t maskAt = rowsAt + rowBytes;
    const std::uint64_t maskBytes =
        MaskStride(format.width) * std::uint64_t(format.height - 1) + (std::uint64_t(format.width) + 7) / 8;
    if (maskAt <= data.size() && maskBytes <= data.size() - maskAt)
        image.mask = data.subspan(static_cast<std::size_t>(maskAt), static_cast<std::size_t>(maskBytes));
    // An image whose alpha is used need not have a mask. Whether it is used
    // takes a pass over the rows, made for the chosen image only (FinishImage):
    // many entries may name the same large image.
    if (image.mask.empty() && (format.bitCount != 32 || format.masks[3] == 0))
        return Refuse(why, kNoMask);
    return true;
}

// Whether the chosen bitmap uses alpha or its mask, which must then be there.
bool FinishImage(IconImage& image, std::string* why)
{
    if (image.png)
        return true;
    image.alpha = UsesAlpha(image.format, image.rows);
    return image.alpha || !image.mask.empty() || Refuse(why, kNoMask);
}

bool Larger(const IconImage& a, const IconImage& b)
{
    const std::uint64_t areaA = std::uint64_t{a.width} * a.height;
    const std::uint64_t areaB = std::uint64_t{b.width} * b.height;
    return areaA != areaB ? areaA > areaB : a.bitCount > b.bitCount;
}

// Reads the directory and every image's header; chosen is the largest image
// (on a tie, the first of them).
bool ChooseImage(Bytes bytes, IconImage& chosen, std::uint32_t& count, std::string* why)
{
    if (bytes.size() < kIconHeaderBytes || dib::Le16(bytes, 0) != 0 || dib::Le16(bytes, kTypeField) != kIconType)
        return Refuse(why, "not an ICO: no icon header");
    count = dib::Le16(bytes, kCountField);
    if (count == 0)
        return Refuse(why, "an icon of no images");
    if (count > kMaxImages)
        return Refuse(why, "more images than an icon holds");
    const std::size_t directoryEnd = kIconHeaderBytes + count * kEntryBytes;
    if (directoryEnd > bytes.size())
        return Refuse(why, "the directory runs past the end of the file");
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = kIconHeaderBytes + i * kEntryBytes;
        const std::uint64_t size = dib::Le32(bytes, entry + kEntrySizeField);
        const std::uint64_t offset = dib::Le32(bytes, entry + kEntryOffsetField);
        if (size == 0)
            return Refuse(why, "an image of no bytes");
        if (offset < directoryEnd)
            return Refuse(why, "an image starts inside the directory");
        if (offset > bytes.size() || size > bytes.size() - offset)
            return Refuse(why, "an image runs past the end of the file");
        IconImage image;
        if (!ReadImage(bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)), image, why))
            return false;
        if (i == 0 || Larger(image, chosen))
            chosen = image;
    }
    return FinishImage(chosen, why);
}

// Blacks out the pixels whose AND bit is 1 (mask rows bottom-up).
void ApplyAndMask(std::int32_t width, std::int32_t height, Bytes mask, PictureCanvas& canvas)
{
    const auto stride = static_cast<std::size_t>(MaskStride(width));
    for (std::int32_t row = 0; row < height; ++row) {
        const unsigned char* bits = mask.data() + static_cast<std::size_t>(row) * stride;
        std::uint8_t* out = canvas.Row(height - 1 - row);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            if ((bits[x / 8] >> (7 - x % 8)) & 1)
                std::memset(out + 3 * x, 0, 3);
        }
    }
}

// A bitmap image, its layout checked by ReadImage.
bool DrawBitmap(const IconImage& image, PictureCanvas& canvas, std::string* why)
{
    const dib::DibFormat& format = image.format;
    const dib::Palette palette = dib::ReadPalette(format, image.data.subspan(format.headerBytes));
    if (!canvas.Begin(format.width, format.height))
        return Refuse(why, "no memory for the bitmap");
    if (!dib::DrawRows(format, palette, image.rows, canvas))
        return Refuse(why, "the rows could not be drawn");
    if (!image.alpha)
        ApplyAndMask(format.width, format.height, image.mask, canvas);
    return true;
}

} // namespace

bool DecodeIco(std::span<const unsigned char> bytes, PictureCanvas& canvas, std::string* why)
{
    IconImage image;
    std::uint32_t count = 0;
    if (!ChooseImage(bytes, image, count, why))
        return false;
    if (!FitsPreviewBudget(image.width, image.height))
        return Refuse(why, "larger than the preview shows");
    if (!image.png)
        return DrawBitmap(image, canvas, why);
    if (!modPNG::PngDecoderLoaded(why))
        return false;
    return modPNG::DecodePng(image.data, canvas) || Refuse(why, "the icon's PNG image is damaged");
}

bool DecodeIco(std::span<const unsigned char> bytes, PictureCanvas& canvas)
{
    return DecodeIco(bytes, canvas, nullptr);
}

std::optional<PictureFacts> ReadIcoFacts(std::span<const unsigned char> bytes)
{
    IconImage image;
    std::uint32_t count = 0;
    if (!ChooseImage(bytes, image, count, nullptr))
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Ico;
    facts.width = image.width;
    facts.height = image.height;
    facts.frames = count;
    return facts;
}
