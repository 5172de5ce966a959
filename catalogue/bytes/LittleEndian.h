#pragma once
// Fields of the cache files, which store their numbers little-endian (all but
// Firefox's, which are big-endian). The caller has checked that the bytes
// are there.

#include <cstddef>
#include <cstdint>
#include <span>

inline std::uint32_t LoadU32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline std::uint64_t LoadU64(const unsigned char* p)
{
    return std::uint64_t{LoadU32(p)} | std::uint64_t{LoadU32(p + 4)} << 32;
}

inline std::uint32_t U32(std::span<const unsigned char> bytes, std::size_t at)
{
    return LoadU32(bytes.data() + at);
}

inline std::uint64_t U64(std::span<const unsigned char> bytes, std::size_t at)
{
    return LoadU64(bytes.data() + at);
}
