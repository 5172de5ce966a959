#pragma once
// Small helpers for tests of cDIBSection: pixel bytes without the row
// padding, and the drawing surface's live handle counts.

#include "DrawingSurface.h"
#include "cDIBSection.h"

#include <cstdint>
#include <ostream>
#include <vector>

// The pixel bytes of every memory row, row 0 first, without the padding.
inline std::vector<std::uint8_t> PixelBytes(const cDIBSection& dib)
{
    std::vector<std::uint8_t> bytes;
    for (std::int32_t r = 0; r < dib.Height(); ++r) {
        const std::uint8_t* row = dib.DIBSectionBitsPtr() + r * dib.BytesPerScanLine();
        bytes.insert(bytes.end(), row, row + 3 * dib.Width());
    }
    return bytes;
}

// Byte k of memory row r.
inline std::uint8_t& ByteAt(const cDIBSection& dib, std::int32_t r, std::int32_t k)
{
    return dib.DIBSectionBitsPtr()[r * dib.BytesPerScanLine() + k];
}

struct LiveCounts {
    int objects = platform::LiveObjectCount();
    int dcs = platform::LiveDCCount();
    bool operator==(const LiveCounts&) const = default;
};

inline void PrintTo(const LiveCounts& c, std::ostream* os) { *os << c.objects << " objects, " << c.dcs << " DCs"; }
