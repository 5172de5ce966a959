#pragma once
// Numbers as file formats store them, little-endian (the caches, BMP, ICO,
// GIF, WebP) or big-endian (PNG, JPEG, ISO boxes). The caller has checked
// that the bytes are there.

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

constexpr std::uint16_t LoadLe16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t LoadLe32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
constexpr std::uint64_t LoadLe64(const unsigned char* p)
{
    return std::uint64_t{LoadLe32(p)} | std::uint64_t{LoadLe32(p + 4)} << 32;
}
constexpr std::uint16_t LoadBe16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
constexpr std::uint32_t LoadBe32(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
constexpr std::uint64_t LoadBe64(const unsigned char* p)
{
    return std::uint64_t{LoadBe32(p)} << 32 | LoadBe32(p + 4);
}

// The same at an offset of bytes.
inline std::uint16_t Le16(std::span<const unsigned char> bytes, std::size_t at) { return LoadLe16(bytes.data() + at); }
inline std::uint32_t Le32(std::span<const unsigned char> bytes, std::size_t at) { return LoadLe32(bytes.data() + at); }
inline std::uint16_t Be16(std::span<const unsigned char> bytes, std::size_t at) { return LoadBe16(bytes.data() + at); }
inline std::uint32_t Be32(std::span<const unsigned char> bytes, std::size_t at) { return LoadBe32(bytes.data() + at); }
inline std::uint64_t Le64(std::span<const unsigned char> bytes, std::size_t at) { return LoadLe64(bytes.data() + at); }
inline std::uint64_t Be64(std::span<const unsigned char> bytes, std::size_t at) { return LoadBe64(bytes.data() + at); }

} // namespace platform
