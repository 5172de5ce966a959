#pragma once
// Canonical prefix codes as deflate and Brotli define them: codes given by
// their lengths alone, shorter codes first and, within a length, in the order
// of their symbols; each code stored from its most significant bit. For the
// looks at a compressed body's first bytes, which decode a handful of symbols
// with each code and must not cost more to set up than that.

#include "LsbBitReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// A code over an alphabet of up to 704 symbols (Brotli's insert-and-copy
// lengths), decoded a bit at a time: nothing to build but two small arrays.
class CanonicalCode {
public:
    static constexpr int kMaxBits = 15;

    // False when the lengths give no code or more codes than they have room
    // for. An incomplete code is let through: the codes it lacks decode to
    // nothing.
    bool Build(std::span<const std::uint8_t> lengths)
    {
        if (lengths.size() > symbol_.size())
            return false;
        count_.fill(0);
        for (const std::uint8_t length : lengths) {
            if (length > kMaxBits)
                return false;
            ++count_[length];
        }
        if (count_[0] == lengths.size())
            return false;
        int left = 1;
        for (int length = 1; length <= kMaxBits; ++length) {
            left = left * 2 - count_[length];
            if (left < 0)
                return false;
        }
        std::array<std::uint16_t, kMaxBits + 2> next{};
        for (int length = 1; length <= kMaxBits; ++length)
            next[length + 1] = static_cast<std::uint16_t>(next[length] + count_[length]);
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != 0)
                symbol_[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
        single_ = false;
        return true;
    }

    // A code of one symbol, which takes no bits at all.
    void BuildSingle(std::uint16_t symbol)
    {
        symbol_[0] = symbol;
        single_ = true;
    }

    std::optional<int> Decode(LsbBitReader& bits) const
    {
        if (single_)
            return symbol_[0];
        const std::uint32_t next = bits.Peek(kMaxBits);
        int value = 0;  // the code's bits so far
        int first = 0;  // the first code of the current length
        int index = 0;  // where the symbols of the current length begin
        for (int length = 1; length <= kMaxBits; ++length) {
            value |= static_cast<int>((next >> (length - 1)) & 1);
            const int count = count_[length];
            if (value - first < count) {
                if (!bits.Skip(length))
                    return std::nullopt;
                return symbol_[static_cast<std::size_t>(index + value - first)];
            }
            index += count;
            first = (first + count) * 2;
            value *= 2;
        }
        return std::nullopt;
    }

private:
    std::array<std::uint16_t, kMaxBits + 1> count_{};
    std::array<std::uint16_t, 704> symbol_{};
    bool single_ = false;
};

// A code of short codes (at most Bits bits) as a table of every Bits-bit
// sequence the stream can show next: one look a symbol, for the codes that
// code other codes' lengths, which are decoded by the hundred.
template <int Bits>
class ShortCodeTable {
public:
    enum class Single { Refused, TakesNoBits };

    // False when the lengths over-subscribe the code or give none. A code of
    // one symbol takes no bits in Brotli; deflate's decoder refuses it.
    bool Build(std::span<const std::uint8_t> lengths, Single single)
    {
        std::array<int, Bits + 1> count{};
        int used = 0;
        std::size_t only = 0;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] > Bits)
                return false;
            if (lengths[s] != 0) {
                ++count[lengths[s]];
                ++used;
                only = s;
            }
        }
        if (used == 0 || lengths.size() > 31)
            return false;
        if (used == 1) {
            if (single == Single::Refused)
                return false;
            entries_.fill(Entry(only, 0));
            return true;
        }
        std::array<int, Bits + 2> next{};
        int left = 1;
        for (int length = 1; length <= Bits; ++length) {
            left = left * 2 - count[length];
            if (left < 0)
                return false;
            next[length + 1] = (next[length] + count[length]) * 2;
        }
        entries_.fill(kNone);
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            const int length = lengths[s];
            if (length == 0)
                continue;
            const int code = next[length]++;
            int reversed = 0;
            for (int bit = 0; bit < length; ++bit)
                reversed |= ((code >> bit) & 1) << (length - 1 - bit);
            for (int fill = reversed; fill < 1 << Bits; fill += 1 << length)
                entries_[static_cast<std::size_t>(fill)] = Entry(s, length);
        }
        return true;
    }

    std::optional<int> Decode(LsbBitReader& bits) const
    {
        const std::uint16_t entry = entries_[bits.Peek(Bits)];
        if (entry == kNone || !bits.Skip(entry & 15))
            return std::nullopt;
        return entry >> 4;
    }

private:
    static std::uint16_t Entry(std::size_t symbol, int length)
    {
        return static_cast<std::uint16_t>(symbol << 4 | static_cast<std::size_t>(length));
    }
    static constexpr std::uint16_t kNone = 0xFFFF;
    std::array<std::uint16_t, 1 << Bits> entries_{};
};
