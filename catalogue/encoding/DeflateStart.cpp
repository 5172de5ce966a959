#include "DeflateStart.h"

#include "LsbBitReader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace DeflateStart {
namespace {

constexpr int kMaxCodeBits = 15;
constexpr std::size_t kMaxLiteralSymbols = 288;
constexpr int kEndOfBlock = 256;

// A canonical prefix code as deflate defines it: how many codes there are of
// each length, and the symbols in the order of their codes.
struct PrefixCode {
    std::array<std::uint16_t, kMaxCodeBits + 1> count{};
    std::array<std::uint16_t, kMaxLiteralSymbols> symbol{};
};

// False when the lengths give no code at all or more codes than the lengths
// have room for. An incomplete code is let through: a code it lacks is never
// decoded, and zlib refuses such a stream anyway.
bool Build(PrefixCode& code, std::span<const std::uint8_t> lengths)
{
    code.count.fill(0);
    for (const std::uint8_t length : lengths)
        ++code.count[length];
    if (code.count[0] == lengths.size())
        return false;
    int left = 1;
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        left = left * 2 - code.count[length];
        if (left < 0)
            return false;
    }
    std::array<std::uint16_t, kMaxCodeBits + 2> next{};
    for (int length = 1; length <= kMaxCodeBits; ++length)
        next[length + 1] = static_cast<std::uint16_t>(next[length] + code.count[length]);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0)
            code.symbol[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    return true;
}

// One symbol, its code read a bit at a time (codes are stored from their most
// significant bit). Slow beside a table, but it decodes a handful of symbols
// and builds nothing.
std::optional<int> Decode(LsbBitReader& bits, const PrefixCode& code)
{
    const std::uint32_t next = bits.Peek(kMaxCodeBits);
    int value = 0;  // the code's bits so far
    int first = 0;  // the first code of the current length
    int index = 0;  // where the symbols of the current length begin
    for (int length = 1; length <= kMaxCodeBits; ++length) {
        value |= static_cast<int>((next >> (length - 1)) & 1);
        const int count = code.count[length];
        if (value - first < count) {
            if (!bits.Skip(length))
                return std::nullopt;
            return code.symbol[static_cast<std::size_t>(index + value - first)];
        }
        index += count;
        first = (first + count) * 2;
        value *= 2;
    }
    return std::nullopt;
}

bool FixedCode(PrefixCode& code)
{
    std::array<std::uint8_t, kMaxLiteralSymbols> lengths{};
    for (std::size_t s = 0; s < lengths.size(); ++s)
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return Build(code, lengths);
}

// The code that codes the code lengths (at most 7 bits a code) as a table of
// every 7-bit sequence the stream can show next: one look a symbol, where the
// code lengths of a dynamic header come by the hundred.
class LengthCodeTable {
public:
    // False when the lengths over-subscribe the code or give none.
    bool Build(std::span<const std::uint8_t, 19> lengths)
    {
        std::array<int, 8> count{};
        for (const std::uint8_t length : lengths)
            ++count[length];
        count[0] = 0;
        std::array<int, 9> next{};
        int left = 1;
        for (int length = 1; length <= 7; ++length) {
            left = left * 2 - count[length];
            if (left < 0)
                return false;
            next[length + 1] = (next[length] + count[length]) * 2;
        }
        if (left == 1 << 7)
            return false;
        entries_.fill(kNone);
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const int length = lengths[symbol];
            if (length == 0)
                continue;
            const int code = next[length]++;
            // Codes are stored from their most significant bit.
            int reversed = 0;
            for (int bit = 0; bit < length; ++bit)
                reversed |= ((code >> bit) & 1) << (length - 1 - bit);
            for (int fill = reversed; fill < 1 << 7; fill += 1 << length)
                entries_[static_cast<std::size_t>(fill)] = static_cast<std::uint8_t>(symbol << 3 | length);
        }
        return true;
    }

    std::optional<int> Decode(LsbBitReader& bits) const
    {
        const std::uint8_t entry = entries_[bits.Peek(7)];
        if (entry == kNone || !bits.Skip(entry & 7))
            return std::nullopt;
        return entry >> 3;
    }

private:
    static constexpr std::uint8_t kNone = 0;  // no symbol has length 0
    std::array<std::uint8_t, 1 << 7> entries_{};
};

// The literal/length and distance codes of a dynamic block, read from its header.
bool DynamicCode(LsbBitReader& bits, PrefixCode& literals, PrefixCode& distances)
{
    const auto literalCount = bits.Take(5);
    const auto distanceCount = bits.Take(5);
    const auto lengthCodeCount = bits.Take(4);
    if (!literalCount || !distanceCount || !lengthCodeCount)
        return false;
    const std::size_t nLiterals = *literalCount + 257;
    const std::size_t nDistances = *distanceCount + 1;
    if (nLiterals > 286 || nDistances > 30)
        return false;

    static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint8_t, 19> codeLengthLengths{};
    for (std::size_t i = 0; i < *lengthCodeCount + 4; ++i) {
        const auto length = bits.Take(3);
        if (!length)
            return false;
        codeLengthLengths[kOrder[i]] = static_cast<std::uint8_t>(*length);
    }
    LengthCodeTable codeLengths;
    if (!codeLengths.Build(codeLengthLengths))
        return false;

    // The lengths of both codes, run-length coded as one sequence.
    std::array<std::uint8_t, 286 + 30> lengths{};
    std::size_t index = 0;
    while (index < nLiterals + nDistances) {
        const auto symbol = codeLengths.Decode(bits);
        if (!symbol)
            return false;
        if (*symbol < 16) {
            lengths[index++] = static_cast<std::uint8_t>(*symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        std::optional<std::uint32_t> extra;
        std::size_t times = 0;
        if (*symbol == 16) {
            if (index == 0)
                return false;
            repeated = lengths[index - 1];
            extra = bits.Take(2);
            times = 3;
        } else if (*symbol == 17) {
            extra = bits.Take(3);
            times = 3;
        } else {
            extra = bits.Take(7);
            times = 11;
        }
        if (!extra)
            return false;
        times += *extra;
        if (index + times > nLiterals + nDistances)
            return false;
        for (; times > 0; --times)
            lengths[index++] = repeated;
    }
    if (lengths[kEndOfBlock] == 0)
        return false;
    // A block of literals alone may have no distance code: copies then end
    // what is known.
    if (!Build(distances, std::span<const std::uint8_t>(lengths.data() + nLiterals, nDistances)))
        distances.count.fill(0);
    return Build(literals, std::span<const std::uint8_t>(lengths.data(), nLiterals));
}

bool FixedDistanceCode(PrefixCode& code)
{
    std::array<std::uint8_t, 30> lengths{};
    lengths.fill(5);
    return Build(code, lengths);
}

// Length symbols 257 to 285 and distance symbols 0 to 29: base and extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Appends the copy that length symbol asks for, from what is known already;
// false when it cannot be read or reaches before the start.
bool Copy(LsbBitReader& bits, int symbol, const PrefixCode& distances, std::vector<unsigned char>& known)
{
    const std::size_t index = static_cast<std::size_t>(symbol - kEndOfBlock - 1);
    if (index >= kLengthBase.size())
        return false;
    const auto lengthExtra = bits.Take(kLengthExtra[index]);
    const auto distanceSymbol = lengthExtra ? Decode(bits, distances) : std::nullopt;
    if (!distanceSymbol || *distanceSymbol >= static_cast<int>(kDistanceBase.size()))
        return false;
    const auto distanceExtra = bits.Take(kDistanceExtra[static_cast<std::size_t>(*distanceSymbol)]);
    if (!distanceExtra)
        return false;
    const std::size_t length = kLengthBase[index] + *lengthExtra;
    const std::size_t distance = kDistanceBase[static_cast<std::size_t>(*distanceSymbol)] + *distanceExtra;
    if (distance > known.size())
        return false;
    // Byte by byte: a copy may overlap what it makes.
    for (std::size_t i = 0; i < length; ++i)
        known.push_back(known[known.size() - distance]);
    return true;
}

// Moves past a gzip header: fixed fields, then the optional extra field,
// name, comment and header check its flags announce.
bool SkipGzipHeader(LsbBitReader& bits)
{
    const auto takeByte = [&bits] { return bits.Take(8); };
    for (int i = 0; i < 2; ++i)  // the magic number, already told
        if (!takeByte())
            return false;
    const auto method = takeByte();
    const auto flags = takeByte();
    if (!method || *method != 8 || !flags || (*flags & 0xE0) != 0)
        return false;
    if (!bits.Skip(6 * 8))  // time, extra flags, system
        return false;
    if (*flags & 0x04) {
        const auto extraLength = bits.Take(16);
        if (!extraLength || !bits.Skip(static_cast<int>(*extraLength) * 8))
            return false;
    }
    for (const std::uint32_t zeroEnded : {0x08u, 0x10u}) {
        if ((*flags & zeroEnded) == 0)
            continue;
        for (;;) {
            const auto c = takeByte();
            if (!c)
                return false;
            if (*c == 0)
                break;
        }
    }
    return (*flags & 0x02) == 0 || bits.Skip(16);
}

} // namespace

Wrapper WrapperOf(std::span<const unsigned char> head)
{
    if (head.size() >= 2 && head[0] == 0x1f && head[1] == 0x8b)
        return Wrapper::Gzip;
    if (head.size() >= 2 && (head[0] & 0x0f) == 8 && (head[0] >> 4) <= 7 && ((head[0] << 8) | head[1]) % 31 == 0)
        return Wrapper::Zlib;
    return Wrapper::Raw;
}

std::optional<std::vector<unsigned char>> KnownStart(std::span<const unsigned char> head, std::size_t maxBytes)
{
    LsbBitReader bits(head);
    switch (WrapperOf(head)) {
    case Wrapper::Gzip:
        if (!SkipGzipHeader(bits))
            return std::nullopt;
        break;
    case Wrapper::Zlib:
        // A preset dictionary could supply what the first codes copy.
        if (head[1] & 0x20)
            return std::nullopt;
        bits.Skip(16);
        break;
    case Wrapper::Raw:
        break;
    }

    // Whether this block is the last does not matter: only its start is read.
    const auto type = bits.Skip(1) ? bits.Take(2) : std::nullopt;
    if (!type)
        return std::nullopt;
    std::vector<unsigned char> known;
    if (*type == 0) {
        // Stored: the bytes are there to read.
        bits.AlignToByte();
        const auto length = bits.Take(16);
        const auto complement = bits.Take(16);
        if (!length || !complement || (*length ^ *complement) != 0xFFFF)
            return std::nullopt;
        for (std::size_t i = 0; i < maxBytes && i < *length; ++i) {
            const auto byte = bits.Take(8);
            if (!byte)
                break;
            known.push_back(static_cast<unsigned char>(*byte));
        }
        return known;
    }
    PrefixCode literals;
    PrefixCode distances;
    if (*type == 3 ||
        !(*type == 1 ? FixedCode(literals) && FixedDistanceCode(distances) : DynamicCode(bits, literals, distances)))
        return std::nullopt;
    // The first block's output, as inflate makes it, up to its end or to
    // anything that cannot be read; what follows is left to the decoder.
    while (known.size() < maxBytes) {
        const auto symbol = Decode(bits, literals);
        if (!symbol || *symbol == kEndOfBlock)
            break;
        if (*symbol < kEndOfBlock)
            known.push_back(static_cast<unsigned char>(*symbol));
        else if (!Copy(bits, *symbol, distances, known))
            break;
    }
    if (known.size() > maxBytes)
        known.resize(maxBytes);
    return known;
}

StartVerdict Compare(std::span<const unsigned char> head, std::span<const unsigned char> prefix)
{
    const auto known = KnownStart(head, prefix.size());
    if (!known)
        return StartVerdict::Undecided;
    for (std::size_t i = 0; i < known->size(); ++i)
        if ((*known)[i] != prefix[i])
            return StartVerdict::Differs;
    return StartVerdict::Undecided;
}

} // namespace DeflateStart
