#include "ZstdStart.h"

#include "ByteOrder.h"
#include "LsbBitReader.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <bit>
#include <cstdint>
#include <optional>

namespace ZstdStart {
namespace {

constexpr std::uint32_t kFrameMagic = 0xFD2FB528;
// The weights of a literals code are coded with a table of at most 64 states.
constexpr int kWeightsTableLogMax = 6;
// Up to 255 weights are given; the last symbol's weight follows from them.
constexpr std::size_t kMaxWeights = 255;
constexpr int kMaxSymbolWeight = 12;

int HighBit(std::uint32_t value) { return 31 - std::countl_zero(value); }

// A decoding table of the finite-state entropy coder zstd codes weights with.
struct FseTable {
    int log = 0;
    std::array<std::uint8_t, 1 << kWeightsTableLogMax> symbol{};
    std::array<std::uint8_t, 1 << kWeightsTableLogMax> bits{};
    std::array<std::uint16_t, 1 << kWeightsTableLogMax> base{};
};

// Reads a table description (the normalised count of each symbol) and builds
// the table from it, as the format defines both. Returns the bytes the
// description took, or nothing when it is not a valid description.
std::optional<std::size_t> ReadFseTable(std::span<const unsigned char> bytes, FseTable& table)
{
    LsbBitReader bits(bytes);
    const auto accuracy = bits.Take(4);
    if (!accuracy)
        return std::nullopt;
    const int log = static_cast<int>(*accuracy) + 5;
    if (log > kWeightsTableLogMax)
        return std::nullopt;
    const int size = 1 << log;

    std::array<int, 256> counts{};
    int symbols = 0;
    int remaining = size + 1;
    int threshold = size;
    int width = log + 1;
    bool previousZero = false;
    for (;;) {
        if (previousZero) {
            // Runs of symbols without probability, three at a time while the
            // two-bit flag says 3.
            for (;;) {
                const auto repeat = bits.Take(2);
                if (!repeat)
                    return std::nullopt;
                symbols += static_cast<int>(*repeat);
                if (*repeat != 3)
                    break;
            }
            if (symbols >= 256)
                return std::nullopt;
        }
        const int max = 2 * threshold - 1 - remaining;
        int count = 0;
        const std::uint32_t low = bits.Peek(width - 1);
        if (low < static_cast<std::uint32_t>(max)) {
            count = static_cast<int>(low);
            if (!bits.Skip(width - 1))
                return std::nullopt;
        } else {
            const auto value = bits.Take(width);
            if (!value)
                return std::nullopt;
            count = static_cast<int>(*value);
            if (count >= threshold)
                count -= max;
        }
        --count;  // -1: a probability below one state
        remaining -= count < 0 ? -count : count;
        counts[static_cast<std::size_t>(symbols++)] = count;
        previousZero = count == 0;
        if (remaining < threshold) {
            if (remaining <= 1)
                break;
            width = HighBit(static_cast<std::uint32_t>(remaining)) + 1;
            threshold = 1 << (width - 1);
        }
        if (symbols >= 256)
            return std::nullopt;
    }
    if (remaining != 1)
        return std::nullopt;

    // Symbols of probability below one state take the last states, one each;
    // the others are spread over the rest in the format's fixed order.
    table.log = log;
    std::array<int, 256> next{};
    int highest = size - 1;
    for (int s = 0; s < symbols; ++s) {
        if (counts[static_cast<std::size_t>(s)] == -1) {
            table.symbol[static_cast<std::size_t>(highest--)] = static_cast<std::uint8_t>(s);
            next[static_cast<std::size_t>(s)] = 1;
        } else {
            next[static_cast<std::size_t>(s)] = counts[static_cast<std::size_t>(s)];
        }
    }
    const int step = (size >> 1) + (size >> 3) + 3;
    int position = 0;
    for (int s = 0; s < symbols; ++s) {
        for (int i = 0; i < counts[static_cast<std::size_t>(s)]; ++i) {
            table.symbol[static_cast<std::size_t>(position)] = static_cast<std::uint8_t>(s);
            do
                position = (position + step) & (size - 1);
            while (position > highest);
        }
    }
    if (position != 0)
        return std::nullopt;
    for (int state = 0; state < size; ++state) {
        const std::size_t s = table.symbol[static_cast<std::size_t>(state)];
        const int nextState = next[s]++;
        const int width = log - HighBit(static_cast<std::uint32_t>(nextState));
        table.bits[static_cast<std::size_t>(state)] = static_cast<std::uint8_t>(width);
        table.base[static_cast<std::size_t>(state)] = static_cast<std::uint16_t>((nextState << width) - size);
    }
    return bits.BytesBegun();
}

// A bit stream read backwards, as zstd writes its entropy-coded streams: from
// the bit below the end mark in the last byte down to the first byte's lowest
// bit. Reads past the start give zeros and are remembered as an overrun.
class BackwardBits {
public:
    explicit BackwardBits(std::span<const unsigned char> bytes)
        : bytes_(bytes), valid_(!bytes.empty() && bytes.back() != 0)  // else no end mark: not a stream
    {
        if (valid_)
            left_ = static_cast<long>(bytes.size() - 1) * 8 + HighBit(bytes.back());
    }
    bool Valid() const { return valid_; }
    bool Overrun() const { return overrun_; }

    std::uint32_t Take(int n)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            --left_;
            value <<= 1;
            if (left_ < 0) {
                overrun_ = true;
                continue;
            }
            const auto at = static_cast<std::size_t>(left_);
            value |= (bytes_[at / 8] >> (at % 8)) & 1u;
        }
        return value;
    }

private:
    std::span<const unsigned char> bytes_;
    bool valid_;
    long left_ = 0;
    bool overrun_ = false;
};

// Decodes the weights of a literals code coded with a table: two states take
// turns, and when a state's update runs past the stream's start the other
// state's symbol is the last one. Nothing when the stream is not valid.
std::optional<std::size_t> DecodeWeights(std::span<const unsigned char> stream, const FseTable& table,
                                         std::array<std::uint8_t, kMaxWeights + 1>& weights)
{
    BackwardBits bits(stream);
    if (!bits.Valid())
        return std::nullopt;
    std::array<std::uint32_t, 2> states = {bits.Take(table.log), bits.Take(table.log)};
    std::size_t n = 0;
    for (std::size_t turn = 0;; turn ^= 1) {
        if (n + 2 > kMaxWeights)
            return std::nullopt;
        const std::uint32_t state = states[turn];
        weights[n++] = table.symbol[state];
        states[turn] = table.base[state] + bits.Take(table.bits[state]);
        if (bits.Overrun()) {
            weights[n++] = table.symbol[states[turn ^ 1]];
            return n;
        }
    }
}

// The symbols that the literals code described at the start of bytes has a
// code for; nothing when the description is not one zstd would accept.
std::optional<std::bitset<256>> CodeSymbols(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    const std::size_t header = bytes[0];
    std::array<std::uint8_t, kMaxWeights + 1> weights{};
    std::size_t count = 0;
    if (header >= 128) {
        // Weights given directly, four bits each.
        count = header - 127;
        if (bytes.size() < 1 + (count + 1) / 2)
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i)
            weights[i] = i % 2 == 0 ? bytes[1 + i / 2] >> 4 : bytes[1 + i / 2] & 15;
    } else {
        if (bytes.size() < 1 + header)
            return std::nullopt;
        const auto coded = bytes.subspan(1, header);
        FseTable table;
        const auto described = ReadFseTable(coded, table);
        if (!described || *described >= coded.size())
            return std::nullopt;
        const auto decoded = DecodeWeights(coded.subspan(*described), table, weights);
        if (!decoded)
            return std::nullopt;
        count = *decoded;
    }
    // The weights must make a whole prefix code with the last symbol's.
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (weights[i] > kMaxSymbolWeight)
            return std::nullopt;
        total += (1u << weights[i]) >> 1;
    }
    if (total == 0 || HighBit(total) + 1 > kMaxSymbolWeight)
        return std::nullopt;
    const std::uint32_t rest = (1u << (HighBit(total) + 1)) - total;
    if (!std::has_single_bit(rest))
        return std::nullopt;
    // Symbol `count` is the last one and always has a code.
    std::bitset<256> symbols;
    for (std::size_t i = 0; i < count && i < symbols.size(); ++i)
        symbols[i] = weights[i] != 0;
    if (count < symbols.size())
        symbols[count] = true;
    return symbols;
}

} // namespace

bool IsSkippableMagic(std::uint32_t magic) { return (magic & 0xFFFFFFF0u) == 0x184D2A50u; }

StartVerdict CompareFirst(std::span<const unsigned char> head, unsigned char first)
{
    return CompareFirstAny(head, std::span<const unsigned char>(&first, 1));
}

StartVerdict CompareFirstAny(std::span<const unsigned char> head, std::span<const unsigned char> firsts)
{
    constexpr auto undecided = StartVerdict::Undecided;
    const auto verdict = [firsts](unsigned char actual) {
        return std::find(firsts.begin(), firsts.end(), actual) != firsts.end() ? StartVerdict::Undecided
                                                                               : StartVerdict::Differs;
    };
    // Skippable frames are passed over while they lie within head; the
    // frame after them gives the first byte.
    std::size_t frame = 0;
    for (int skipped = 0; head.size() - frame >= SkippableHeaderBytes &&
                          IsSkippableMagic(platform::LoadLe32(head.data() + frame));
         ++skipped) {
        const std::uint64_t size = platform::LoadLe32(head.data() + frame + 4);
        if (skipped == MaxSkippableFrames || size > head.size() - frame - SkippableHeaderBytes)
            return undecided;
        frame += SkippableHeaderBytes + static_cast<std::size_t>(size);
    }
    head = head.subspan(frame);
    // Frames needing a dictionary are left to the decoder.
    if (head.size() < 5 || platform::LoadLe32(head.data()) != kFrameMagic)
        return undecided;
    const unsigned descriptor = head[4];
    if ((descriptor & 0x08) != 0 || (descriptor & 0x03) != 0)
        return undecided;
    const bool singleSegment = (descriptor & 0x20) != 0;
    static constexpr std::array<std::size_t, 4> kContentSizeBytes = {0, 2, 4, 8};
    std::size_t at = 5 + (singleSegment ? 0 : 1) + kContentSizeBytes[descriptor >> 6] +
                     (singleSegment && (descriptor >> 6) == 0 ? 1 : 0);
    if (head.size() < at + 3)
        return undecided;
    const std::uint32_t block = head[at] | (head[at + 1] << 8) | (static_cast<std::uint32_t>(head[at + 2]) << 16);
    const unsigned blockType = (block >> 1) & 3;
    const std::uint32_t blockSize = block >> 3;
    at += 3;
    if (blockSize == 0 || at >= head.size())
        return undecided;
    if (blockType == 0 || blockType == 1)  // raw, or one byte repeated
        return verdict(head[at]);
    if (blockType != 2)
        return undecided;

    // A compressed block starts with its literals.
    const unsigned literals = head[at];
    const unsigned literalsType = literals & 3;
    const unsigned sizeFormat = (literals >> 2) & 3;
    if (literalsType == 0 || literalsType == 1) {
        // Raw or RLE literals: a header of one to three bytes, then the first.
        static constexpr std::array<std::size_t, 4> kHeaderBytes = {1, 2, 1, 3};
        std::uint32_t count = literals >> 3;
        if (sizeFormat == 1 && at + 1 < head.size())
            count = (literals >> 4) | (head[at + 1] << 4);
        else if (sizeFormat == 3 && at + 2 < head.size())
            count = (literals >> 4) | (head[at + 1] << 4) | (static_cast<std::uint32_t>(head[at + 2]) << 12);
        else if (sizeFormat % 2 == 1)
            return undecided;
        at += kHeaderBytes[sizeFormat];
        if (count == 0 || at >= head.size())
            return undecided;
        return verdict(head[at]);
    }
    if (literalsType == 3)  // the previous block's code: none in a first block
        return undecided;
    // Huffman-coded literals: a header of three to five bytes whose size
    // fields must promise at least one literal, then the code.
    static constexpr std::array<std::size_t, 4> kCompressedHeaderBytes = {3, 3, 4, 5};
    if (at + kCompressedHeaderBytes[sizeFormat] > head.size())
        return undecided;
    static constexpr std::array<unsigned, 4> kSizeTopBits = {0x3F, 0x3F, 0x3FF, 0x3FFF};
    const unsigned literalCount = (literals >> 4) | (((head[at + 1] | (head[at + 2] << 8)) & kSizeTopBits[sizeFormat]) << 4);
    if (literalCount == 0)
        return undecided;
    at += kCompressedHeaderBytes[sizeFormat];
    if (at >= head.size())
        return undecided;
    const auto symbols = CodeSymbols(head.subspan(at));
    if (!symbols)
        return undecided;
    return std::any_of(firsts.begin(), firsts.end(), [&](unsigned char first) { return (*symbols)[first]; })
               ? undecided
               : StartVerdict::Differs;
}

} // namespace ZstdStart
