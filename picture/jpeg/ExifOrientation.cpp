#include "ExifOrientation.h"

#include <cstring>

namespace {

using Bytes = std::span<const unsigned char>;

constexpr unsigned char ExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t TiffStart = sizeof ExifHeader;
constexpr std::size_t TiffHeaderBytes = 8;  // byte order, 42, offset of the first directory
constexpr std::size_t DirectoryEntryBytes = 12;
constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;
constexpr int MaxOrientation = 8;

// TIFF fields in the byte order the header names.
struct TiffReader {
    Bytes tiff;
    bool bigEndian = false;

    // Whether count bytes start at offset: every read checks first.
    bool Holds(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= tiff.size() && count <= tiff.size() - offset;
    }
    std::uint16_t U16(std::size_t at) const
    {
        return bigEndian ? static_cast<std::uint16_t>(tiff[at] << 8 | tiff[at + 1])
                         : static_cast<std::uint16_t>(tiff[at + 1] << 8 | tiff[at]);
    }
    std::uint32_t U32(std::size_t at) const
    {
        const std::uint32_t high = U16(bigEndian ? at : at + 2);
        const std::uint32_t low = U16(bigEndian ? at + 2 : at);
        return high << 16 | low;
    }
};

} // namespace

bool IsExifPayload(Bytes app1)
{
    return app1.size() >= TiffStart + TiffHeaderBytes && std::memcmp(app1.data(), ExifHeader, sizeof ExifHeader) == 0;
}

std::optional<int> ExifOrientationOf(Bytes app1)
{
    if (!IsExifPayload(app1))
        return std::nullopt;
    TiffReader reader{app1.subspan(TiffStart)};
    const Bytes order = reader.tiff.first(4);
    if (order[0] == 'I' && order[1] == 'I' && order[2] == 42 && order[3] == 0)
        reader.bigEndian = false;
    else if (order[0] == 'M' && order[1] == 'M' && order[2] == 0 && order[3] == 42)
        reader.bigEndian = true;
    else
        return OrientationAsStored;

    const std::uint32_t directory = reader.U32(4);
    if (!reader.Holds(directory, 2))
        return OrientationAsStored;
    const std::uint16_t entries = reader.U16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = std::uint64_t{directory} + 2 + std::uint64_t{i} * DirectoryEntryBytes;
        if (!reader.Holds(entry, DirectoryEntryBytes))
            break;  // a count larger than the payload: read what is there
        const auto at = static_cast<std::size_t>(entry);
        if (reader.U16(at) != OrientationTag)
            continue;
        // A SHORT of count 1 sits in the entry's first two value bytes.
        if (reader.U16(at + 2) != ShortType || reader.U32(at + 4) != 1)
            return OrientationAsStored;
        const int value = reader.U16(at + 8);
        return value >= 1 && value <= MaxOrientation ? value : OrientationAsStored;
    }
    return OrientationAsStored;
}

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= MaxOrientation; }

namespace {

// Where a stored row goes: its pixel x is shown at (x0 + x * dx, y0 + x * dy).
struct Placement {
    std::int32_t x0 = 0, y0 = 0, dx = 0, dy = 0;
};

Placement PlacementOf(int orientation, std::int32_t storedWidth, std::int32_t storedHeight, std::int32_t storedY)
{
    const std::int32_t lastX = storedWidth - 1;
    const std::int32_t flippedY = storedHeight - 1 - storedY;
    switch (orientation) {
    case 2: return {lastX, storedY, -1, 0};     // mirrored left to right
    case 3: return {lastX, flippedY, -1, 0};    // turned half way
    case 4: return {0, flippedY, 1, 0};         // mirrored top to bottom
    case 5: return {storedY, 0, 0, 1};          // mirrored along the diagonal
    case 6: return {flippedY, 0, 0, 1};         // turned a quarter clockwise
    case 7: return {flippedY, lastX, 0, -1};    // mirrored along the other diagonal
    case 8: return {storedY, lastX, 0, -1};     // turned a quarter anticlockwise
    default: return {0, storedY, 1, 0};         // as stored
    }
}

} // namespace

void PlaceStoredRow(int orientation, const std::uint8_t* row, std::int32_t storedWidth, std::int32_t storedHeight,
                    std::int32_t storedY, PictureCanvas& canvas)
{
    const Placement to = PlacementOf(orientation, storedWidth, storedHeight, storedY);
    const auto at = [](std::int32_t x) { return 3 * static_cast<std::size_t>(x); };
    if (to.dy == 0) {
        // A row stays a row, perhaps reversed.
        std::uint8_t* out = canvas.Row(to.y0);
        if (out == nullptr || canvas.Width() != storedWidth)
            return;
        for (std::int32_t x = 0; x < storedWidth; ++x)
            std::memcpy(out + at(to.x0 + x * to.dx), row + at(x), 3);
        return;
    }
    // A row becomes a column.
    if (to.x0 < 0 || to.x0 >= canvas.Width() || canvas.Height() != storedWidth)
        return;
    for (std::int32_t x = 0; x < storedWidth; ++x) {
        if (std::uint8_t* out = canvas.Row(to.y0 + x * to.dy))
            std::memcpy(out + at(to.x0), row + at(x), 3);
    }
}
