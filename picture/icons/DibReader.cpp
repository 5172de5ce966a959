/*
 * Checks a device-independent bitmap's info header into a DibFormat and draws its uncompressed or
 * bit-field rows into a canvas as blue, green, red bytes. ReadDibFormat must run first: it reads
 * the fields its header size holds, hands compression and masks to ReadCompression and CheckMasks,
 * and sizes the colour table. The extent helpers and ReadPalette work from that format, and
 * DrawRows converts each row through the palette, through Channel scaling or by a copy.
 */
#include "DibReader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace dib {

namespace {

// Info header sizes. The 40-byte header's fields open every larger one;
// OS/2 2.x headers (16 and 64 bytes) share them as far as they go.
constexpr std::size_t kCoreHeaderBytes = 12;      // OS/2 1.x: 16-bit sides, 3-byte colours
constexpr std::size_t kOs2ShortHeaderBytes = 16;  // OS/2 2.x, cut after the bit count
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kV2HeaderBytes = 52;  // adds the red, green and blue masks
constexpr std::size_t kV3HeaderBytes = 56;  // adds the alpha mask
constexpr std::size_t kOs2HeaderBytes = 64;
constexpr std::size_t kV4HeaderBytes = 108;
constexpr std::size_t kV5HeaderBytes = 124;
constexpr std::size_t kKnownHeaderBytes[] = {kCoreHeaderBytes, kOs2ShortHeaderBytes, kInfoHeaderBytes, kV2HeaderBytes,
                                             kV3HeaderBytes,   kOs2HeaderBytes,      kV4HeaderBytes,   kV5HeaderBytes};

// Fields of the core header.
constexpr std::size_t kCoreWidthField = 4;
constexpr std::size_t kCoreHeightField = 6;
constexpr std::size_t kCorePlanesField = 8;
constexpr std::size_t kCoreBitCountField = 10;
// Fields of the 40-byte header.
constexpr std::size_t kWidthField = 4;
constexpr std::size_t kHeightField = 8;
constexpr std::size_t kPlanesField = 12;
constexpr std::size_t kBitCountField = 14;
constexpr std::size_t kCompressionField = 16;
constexpr std::size_t kColoursUsedField = 32;
constexpr std::size_t kMasksField = 40;  // in a 52-byte header and larger, or just after a 40-byte one
constexpr std::size_t kMaskBytes = 4;

// Compression values.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;  // in an OS/2 2.x header: Huffman 1D
constexpr std::uint32_t kBiJpeg = 4;       // in an OS/2 2.x header: RLE24
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// Red, green, blue, alpha; DrawRows compares against the 32-bit set to choose its plain copy.
constexpr std::array<std::uint32_t, 4> kDefault16Masks = {0x7C00, 0x03E0, 0x001F, 0};
constexpr std::array<std::uint32_t, 4> kDefault32Masks = {0xFF0000, 0xFF00, 0xFF, 0};

bool IsKnownBitCount(std::uint16_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One run of set bits (or none).
bool IsRunOfBits(std::uint32_t mask)
{
    if (mask == 0)
        return true;
    // The uint64 keeps shifted + 1 from wrapping at 0xFFFFFFFF. For 0x03E0, shifted is 0x1F and
    // 0x1F & 0x20 is 0, a run; for 0x0500, shifted is 5 and 5 & 6 is 4, not one run.
    const std::uint64_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

bool CheckMasks(const DibFormat& format, std::string* why)
{
    // Bits of the masks checked so far, for the overlap test.
    std::uint32_t seen = 0;
    for (const std::uint32_t mask : format.masks) {
        if (!IsRunOfBits(mask))
            return Refuse(why, "a bit field is not one run of bits");
        // A 16-bit pixel is built from two bytes, so higher bits are never set.
        if (format.bitCount == 16 && mask > 0xFFFF)
            return Refuse(why, "a bit field lies past a 16-bit pixel");
        if ((seen & mask) != 0)
            return Refuse(why, "two bit fields overlap");
        seen |= mask;
    }
    return true;
}

// Reads the compression and where the bit fields come from.
bool ReadCompression(Bytes info, std::size_t headerBytes, std::uint32_t compression, DibFormat& format,
                     std::string* why)
{
    // These headers give compression 3 and 4 other meanings, so they are refused before the switch
    // reads them as bit fields or JPEG.
    const bool os2 = headerBytes == kOs2ShortHeaderBytes || headerBytes == kOs2HeaderBytes;
    if (os2 && (compression == kBiBitfields || compression == kBiJpeg))
        return Refuse(why, "OS/2 Huffman and RLE24 compression are not read");
    // Defaults first, so uncompressed and RLE formats also leave with masks; 16 bits gets 5-5-5,
    // any other count the byte set.
    format.masks = format.bitCount == 16 ? kDefault16Masks : kDefault32Masks;
    switch (compression) {
    case kBiRgb:
        format.compression = Compression::None;
        return true;
    case kBiRle8:
    case kBiRle4:
        format.compression = compression == kBiRle8 ? Compression::Rle8 : Compression::Rle4;
        if (format.bitCount != (compression == kBiRle8 ? 8 : 4))
            return Refuse(why, "RLE compression with a bit count it does not have");
        if (format.topDown)
            return Refuse(why, "an RLE bitmap is stored bottom-up only");
        return true;
    case kBiBitfields:
    case kBiAlphaBitfields: {
        format.compression = Compression::Bitfields;
        if (format.bitCount != 16 && format.bitCount != 32)
            return Refuse(why, "bit fields at a bit count other than 16 or 32");
        // A 52-byte header and larger holds the masks; after a 40-byte one
        // they follow it, the alpha mask only with BI_ALPHABITFIELDS.
        const std::size_t count = headerBytes >= kV3HeaderBytes ? 4
                                  : headerBytes >= kV2HeaderBytes ? 3
                                  : compression == kBiAlphaBitfields ? 4
                                                                     : 3;
        // After a 40-byte header the masks lengthen it: 3 masks with BI_BITFIELDS make headerBytes
        // 52, and 4 with BI_ALPHABITFIELDS make it 56, so the colour table is looked for after
        // them.
        if (headerBytes == kInfoHeaderBytes) {
            format.headerBytes += count * kMaskBytes;
            // Keeps the mask reads within info; larger headers hold their masks inside the size
            // already checked.
            if (format.headerBytes > info.size())
                return Refuse(why, "the bit fields run past the end");
        }
        // Cleared so a mask the header does not hold, such as the alpha mask of a 52-byte header,
        // is 0.
        format.masks = {};
        for (std::size_t i = 0; i < count; ++i)
            format.masks[i] = Le32(info, kMasksField + i * kMaskBytes);
        return CheckMasks(format, why);
    }
    case kBiJpeg:
    case kBiPng:
        return Refuse(why, "a JPEG or PNG inside a bitmap is not shown");
    default:
        return Refuse(why, "a compression that is not read");
    }
}

// A bit field of a pixel, widened to 8 bits as value * 255 / max, rounded to
// the nearest (max is odd, so there is no tie).
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(std::uint64_t{mask} >> shift_)
    {
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        const std::uint64_t value = (pixel & mask_) >> shift_;
        // An 8-bit field needs no scaling; a zero mask, with max 0, gives 0.
        if (max_ == 0xFF || max_ == 0)
            return static_cast<std::uint8_t>(value);
        // For a 5-bit field, max 31, value 16 gives (16 * 255 + 15) / 31 = 4095 / 31 = 132; the
        // uint64 product holds any 32-bit field.
        return static_cast<std::uint8_t>((value * 0xFF + max_ / 2) / max_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint64_t max_;
};

void PutColour(std::uint8_t* out, const std::array<std::uint8_t, 3>& colour) { std::memcpy(out, colour.data(), 3); }

} // namespace

bool ReadDibFormat(Bytes info, DibFormat& format, std::string* why)
{
    // Reset so fields this header leaves unset, such as paletteEntries above 8 bits, hold their
    // defaults.
    format = DibFormat();
    if (info.size() < 4)
        return Refuse(why, "too short for an info header");
    const std::uint32_t headerBytes = Le32(info, 0);
    if (std::find(std::begin(kKnownHeaderBytes), std::end(kKnownHeaderBytes), headerBytes) ==
        std::end(kKnownHeaderBytes))
        return Refuse(why, "an info header of a size that is not read");
    // After this check, every fixed field offset read below lies within info and within the
    // header.
    if (headerBytes > info.size())
        return Refuse(why, "the info header runs past the end");
    format.headerBytes = headerBytes;

    // 64-bit so -2^31 can be tested and negated without int32 overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t coloursUsed = 0;
    if (headerBytes == kCoreHeaderBytes) {
        width = Le16(info, kCoreWidthField);
        height = Le16(info, kCoreHeightField);
        planes = Le16(info, kCorePlanesField);
        format.bitCount = Le16(info, kCoreBitCountField);
        format.paletteEntryBytes = 3;
    } else {
        width = static_cast<std::int32_t>(Le32(info, kWidthField));
        height = static_cast<std::int32_t>(Le32(info, kHeightField));
        planes = Le16(info, kPlanesField);
        format.bitCount = Le16(info, kBitCountField);
        // The 16-byte OS/2 header ends after the bit count, so compression stays BI_RGB and the
        // colours used stay 0.
        if (headerBytes > kOs2ShortHeaderBytes) {
            compression = Le32(info, kCompressionField);
            coloursUsed = Le32(info, kColoursUsedField);
        }
    }
    if (width <= 0)
        return Refuse(why, "a width of 0 or less");
    if (height == 0)
        return Refuse(why, "a height of 0");
    if (height == INT32_MIN)
        return Refuse(why, "a height of -2^31, which has no row count");
    if (planes != 1)
        return Refuse(why, "planes other than 1");
    if (!IsKnownBitCount(format.bitCount))
        return Refuse(why, "a bit count that is not read");
    format.width = static_cast<std::int32_t>(width);
    // A negative height marks top-down rows; the row count kept is positive.
    format.height = static_cast<std::int32_t>(height < 0 ? -height : height);
    format.topDown = height < 0;
    if (!ReadCompression(info, headerBytes, compression, format, why))
        return false;

    // Above 8 bits paletteEntries stays 0, so PaletteBytes is 0. At 4 bits most is 16: a count of
    // 0 or 20 gives 16 entries, and a count of 5 gives 5.
    if (format.bitCount <= 8) {
        // Browsers take a count of 0, or past what the bits can index, as all
        // the indices the bits can hold.
        const std::uint32_t most = std::uint32_t{1} << format.bitCount;
        format.paletteEntries = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
    }
    return true;
}

std::uint64_t PaletteBytes(const DibFormat& format)
{
    return std::uint64_t{format.paletteEntries} * format.paletteEntryBytes;
}

std::uint64_t RowStride(const DibFormat& format)
{
    // Bits are rounded up to 32-bit words of 4 bytes: width 3 at 24 bits is 72 bits, (72 + 31) /
    // 32 = 3 words, 12 bytes.
    return (std::uint64_t(format.width) * format.bitCount + 31) / 32 * 4;
}

std::uint64_t PixelBytes(const DibFormat& format)
{
    // The last row counts only its bytes, not its padding: width 3 at 24 bits and height 2 give 12
    // * 1 + 9 = 21. The height must be at least 1.
    const std::uint64_t lastRow = (std::uint64_t(format.width) * format.bitCount + 7) / 8;
    return RowStride(format) * std::uint64_t(format.height - 1) + lastRow;
}

Palette ReadPalette(const DibFormat& format, Bytes table)
{
    Palette palette;
    // The fewest of three: the header's count, the whole entries in table, and 256. The rest stay
    // black.
    const std::size_t entries =
        std::min<std::size_t>({format.paletteEntries, table.size() / format.paletteEntryBytes, palette.colours.size()});
    for (std::size_t i = 0; i < entries; ++i)
        std::memcpy(palette.colours[i].data(), table.data() + i * format.paletteEntryBytes, 3);
    return palette;
}

bool DrawRows(const DibFormat& format, const Palette& palette, Bytes pixels, PictureCanvas& canvas)
{
    // Past this check every row read below, the unpadded last row included, lies within pixels.
    if (format.width <= 0 || format.height <= 0 || pixels.size() < PixelBytes(format) ||
        canvas.Width() != format.width || canvas.Height() != format.height)
        return false;
    const std::size_t stride = static_cast<std::size_t>(RowStride(format));
    const auto width = static_cast<std::size_t>(format.width);
    const Channel red(format.masks[0]);
    const Channel green(format.masks[1]);
    const Channel blue(format.masks[2]);
    // Blue, green, red bytes (whatever the fourth holds): copied as they are.
    const bool plain32 = std::equal(format.masks.begin(), format.masks.begin() + 3, kDefault32Masks.begin());
    for (std::int32_t row = 0; row < format.height; ++row) {
        const unsigned char* in = pixels.data() + static_cast<std::size_t>(row) * stride;
        // Bottom-up bitmaps store the bottom row first, so stored row 0 goes to the canvas's last
        // row.
        std::uint8_t* out = canvas.Row(format.topDown ? row : format.height - 1 - row);
        switch (format.bitCount) {
        case 1:
            for (std::size_t x = 0; x < width; ++x)
                PutColour(out + 3 * x, palette.colours[(in[x / 8] >> (7 - x % 8)) & 1]);
            break;
        case 4:
            for (std::size_t x = 0; x < width; ++x)
                PutColour(out + 3 * x, palette.colours[(in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF]);
            break;
        case 8:
            for (std::size_t x = 0; x < width; ++x)
                PutColour(out + 3 * x, palette.colours[in[x]]);
            break;
        case 16:
            for (std::size_t x = 0; x < width; ++x) {
                // Little-endian: two bytes make the pixel the masks apply to.
                const std::uint32_t pixel = std::uint32_t{in[2 * x]} | std::uint32_t{in[2 * x + 1]} << 8;
                out[3 * x] = blue(pixel);
                out[3 * x + 1] = green(pixel);
                out[3 * x + 2] = red(pixel);
            }
            break;
        case 24:
            // Stored blue, green, red, the order written elsewhere here, so each row is one copy.
            std::memcpy(out, in, 3 * width);
            break;
        case 32:
            for (std::size_t x = 0; x < width; ++x) {
                const unsigned char* p = in + 4 * x;
                if (plain32) {
                    std::memcpy(out + 3 * x, p, 3);
                    continue;
                }
                // Little-endian; the alpha mask goes unused, so alpha is dropped.
                const std::uint32_t pixel = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
                out[3 * x] = blue(pixel);
                out[3 * x + 1] = green(pixel);
                out[3 * x + 2] = red(pixel);
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace dib
