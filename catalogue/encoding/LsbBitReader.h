#pragma once
// Reads a byte string as a stream of bits, least significant bit of each byte
// first, as deflate and the table descriptions of zstd store them. Never reads
// outside the bytes: a read past their end fails and leaves the reader as it
// was.

#include "ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class LsbBitReader {
public:
    explicit LsbBitReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    // The next n (at most 24) bits, the first of them the least significant.
    std::optional<std::uint32_t> Take(int n)
    {
        if (n > static_cast<int>(BitsLeft()))
            return std::nullopt;
        const std::uint32_t value = Peek(n);
        position_ += static_cast<std::size_t>(n);
        return value;
    }

    // The next n (at most 24) bits without taking them; bits past the end
    // read as zero.
    std::uint32_t Peek(int n) const
    {
        // Four bytes hold any 24 bits, whatever bit of the first they begin at.
        const std::size_t first = position_ / 8;
        std::uint32_t window = 0;
        if (first + 4 <= bytes_.size()) {
            window = platform::LoadLe32(bytes_.data() + first);
        } else {
            for (std::size_t i = 0; first + i < bytes_.size(); ++i)
                window |= static_cast<std::uint32_t>(bytes_[first + i]) << (8 * i);
        }
        return (window >> (position_ % 8)) & ((1u << n) - 1);
    }

    bool Skip(int n)
    {
        if (n > static_cast<int>(BitsLeft()))
            return false;
        position_ += static_cast<std::size_t>(n);
        return true;
    }

    void AlignToByte() { position_ = (position_ + 7) / 8 * 8; }
    // Bytes begun so far, a partly read byte included.
    std::size_t BytesBegun() const { return (position_ + 7) / 8; }
    std::size_t BitsLeft() const { return bytes_.size() * 8 - position_; }

private:
    std::span<const unsigned char> bytes_;
    std::size_t position_ = 0;
};
