#pragma once
// Small GIFs made in the test: a logical screen, global and local colour
// tables, frames at an offset, interlaced or not, each with a transparent
// index or none. The LZW data holds one literal code a pixel (a clear code
// every 100 codes keeps them 9 bits wide), so any index 0..255 can be
// stored, whatever the tables hold.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace giffixture {

using Bytes = std::vector<unsigned char>;

struct Rgb {
    std::uint8_t r, g, b;
};

// Sixteen colours, none black, each shown in a canvas dump by its hex digit.
inline Rgb Colour(int i)
{
    return {static_cast<std::uint8_t>(40 + i * 13), static_cast<std::uint8_t>(220 - i * 11),
            static_cast<std::uint8_t>(5 + i * 17)};
}
inline std::vector<Rgb> Colours(int count)
{
    std::vector<Rgb> table;
    for (int i = 0; i < count; ++i)
        table.push_back(Colour(i));
    return table;
}
inline constexpr char kDigits[] = "0123456789abcdef";

struct FramePlan {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // width x height, top row first
    std::vector<Rgb> localTable;        // none when empty
    bool interlaced = false;
    int transparent = -1;               // a Graphic Control Extension before the frame when >= 0
};

struct GifPlan {
    int width = 0, height = 0;
    std::vector<Rgb> globalTable;  // none when empty
    std::vector<FramePlan> frames;
    bool trailer = true;
};

inline void Put16(Bytes& out, int value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// The table padded to a power of two, and its size field for the flags.
inline int PutTable(Bytes& out, const std::vector<Rgb>& table)
{
    int bits = 0;
    while ((2 << bits) < static_cast<int>(table.size()))
        ++bits;
    for (int i = 0; i < (2 << bits); ++i) {
        const Rgb c = i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    return bits;
}

// The indices as LZW data of code size 8, one literal code each: a clear
// code every 100 codes keeps the codes 9 bits wide. Then the sub-blocks.
inline void PutLzw(Bytes& out, const std::vector<std::uint8_t>& indices)
{
    constexpr int kClear = 256, kEnd = 257, kCodeBits = 9, kCodesPerClear = 100;
    Bytes packed;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        for (count += kCodeBits; count >= 8; count -= 8, bits >>= 8)
            packed.push_back(static_cast<unsigned char>(bits & 0xFF));
    };
    put(kClear);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i != 0 && i % kCodesPerClear == 0)
            put(kClear);
        put(indices[i]);
    }
    put(kEnd);
    if (count > 0)
        packed.push_back(static_cast<unsigned char>(bits & 0xFF));
    out.push_back(8);
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
}

// Rows in the order an interlaced image stores them.
inline std::vector<std::uint8_t> Interlace(const FramePlan& f)
{
    std::vector<std::uint8_t> out;
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int row = start; row < f.height; row += step) {
            const auto first = f.indices.begin() + static_cast<std::ptrdiff_t>(row) * f.width;
            out.insert(out.end(), first, first + f.width);
        }
    }
    return out;
}

inline void PutFrame(Bytes& out, const FramePlan& f)
{
    if (f.transparent >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<unsigned char>(f.transparent), 0});
    out.push_back(0x2C);
    Put16(out, f.left);
    Put16(out, f.top);
    Put16(out, f.width);
    Put16(out, f.height);
    const std::size_t flagsAt = out.size();
    out.push_back(f.interlaced ? 0x40 : 0);
    if (!f.localTable.empty())
        out[flagsAt] |= static_cast<unsigned char>(0x80 | PutTable(out, f.localTable));
    PutLzw(out, f.interlaced ? Interlace(f) : f.indices);
}

inline Bytes MakeGif(const GifPlan& plan)
{
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, plan.width);
    Put16(out, plan.height);
    const std::size_t flagsAt = out.size();
    out.insert(out.end(), {0, 0, 0});
    if (!plan.globalTable.empty())
        out[flagsAt] = static_cast<unsigned char>(0x80 | PutTable(out, plan.globalTable));
    for (const FramePlan& f : plan.frames)
        PutFrame(out, f);
    if (plan.trailer)
        out.push_back(0x3B);
    return out;
}

// A frame whose pixel at (x, y) has index pattern(x, y).
template <typename Pattern>
inline FramePlan Frame(int left, int top, int width, int height, Pattern pattern)
{
    FramePlan f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.indices.push_back(static_cast<std::uint8_t>(pattern(x, y)));
    return f;
}

} // namespace giffixture
