#include "BmpDecoder.h"

#include "DibReader.h"
#include "DibRle.h"

namespace {

using dib::Bytes;

// The file header: "BM", the file's size, two reserved words, then where the
// pixels start (from the start of the file). The file's size is not checked:
// writers get it wrong, and the real size is at hand.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kPixelsAtField = 10;

struct BmpLayout {
    dib::DibFormat format;
    std::size_t paletteAt = 0;
    std::size_t pixelsAt = 0;
};

bool IsCompressed(const dib::DibFormat& format)
{
    return format.compression == dib::Compression::Rle8 || format.compression == dib::Compression::Rle4;
}

// The headers, the colour table and where the pixels lie, all within bytes.
bool ReadLayout(Bytes bytes, BmpLayout& layout, std::string* why)
{
    if (bytes.size() < kFileHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return Refuse(why, "not a BMP: no \"BM\" file header");
    if (!dib::ReadDibFormat(bytes.subspan(kFileHeaderBytes), layout.format, why))
        return false;
    const dib::DibFormat& format = layout.format;
    layout.paletteAt = kFileHeaderBytes + format.headerBytes;
    const std::uint64_t paletteEnd = layout.paletteAt + dib::PaletteBytes(format);
    const std::uint64_t pixelsAt = dib::Le32(bytes, kPixelsAtField);
    // Browsers refuse pixels that would start inside the colour table, as a
    // table that long is not in the file.
    if (pixelsAt < paletteEnd)
        return Refuse(why, "the pixels start inside the headers or the colour table");
    if (pixelsAt >= bytes.size())
        return Refuse(why, "the pixels start at or past the end of the file");
    layout.pixelsAt = static_cast<std::size_t>(pixelsAt);
    // A cut file is refused rather than shown in part: its rows are all
    // known before any is drawn. An RLE stream's length is known only by
    // reading it.
    if (!IsCompressed(format) && dib::PixelBytes(format) > bytes.size() - layout.pixelsAt)
        return Refuse(why, "the rows run past the end of the file");
    return true;
}

} // namespace

bool DecodeBmp(std::span<const unsigned char> bytes, PictureCanvas& canvas, std::string* why)
{
    BmpLayout layout;
    if (!ReadLayout(bytes, layout, why))
        return false;
    const dib::DibFormat& format = layout.format;
    if (!FitsPreviewBudget(static_cast<std::uint64_t>(format.width), static_cast<std::uint64_t>(format.height)))
        return Refuse(why, "larger than the preview shows");
    const dib::Palette palette =
        dib::ReadPalette(format, bytes.subspan(layout.paletteAt, static_cast<std::size_t>(dib::PaletteBytes(format))));
    if (!canvas.Begin(format.width, format.height))
        return Refuse(why, "no memory for the bitmap");
    const Bytes pixels = bytes.subspan(layout.pixelsAt);
    const bool drawn = IsCompressed(format) ? dib::DrawRle(format, palette, pixels, canvas)
                                            : dib::DrawRows(format, palette, pixels, canvas);
    return drawn || Refuse(why, "the rows could not be drawn");
}

bool DecodeBmp(std::span<const unsigned char> bytes, PictureCanvas& canvas)
{
    return DecodeBmp(bytes, canvas, nullptr);
}

std::optional<PictureFacts> ReadBmpFacts(std::span<const unsigned char> bytes)
{
    BmpLayout layout;
    if (!ReadLayout(bytes, layout, nullptr))
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Bmp;
    facts.width = static_cast<std::uint32_t>(layout.format.width);
    facts.height = static_cast<std::uint32_t>(layout.format.height);
    facts.frames = 1;
    return facts;
}
