#include "BrotliStart.h"

#include "CanonicalCode.h"
#include "LsbBitReader.h"

#include <array>
#include <cstdint>
#include <optional>

namespace BrotliStart {
namespace {

constexpr std::size_t kLiteralSymbols = 256;
constexpr std::size_t kCommandSymbols = 704;
constexpr std::size_t kBlockCountSymbols = 26;

// Extra bits after each block count code, insert length code and copy length
// code.
constexpr std::array<std::uint8_t, kBlockCountSymbols> kBlockCountExtra = {2, 2, 2, 2, 3, 3, 3,  3,  4,  4,  4,  4,  5,
                                                                           5, 5, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 24};
constexpr std::array<std::uint8_t, 24> kInsertExtra = {0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3,
                                                       4, 4, 5, 5, 6, 7, 8, 9, 10, 12, 14, 24};
constexpr std::array<std::uint8_t, 24> kCopyExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2,
                                                     3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 24};

int BitLength(std::size_t value)
{
    int n = 0;
    for (; value != 0; value >>= 1)
        ++n;
    return n;
}

// 0 to 255 in one to eleven bits.
std::optional<std::uint32_t> ReadSmallNumber(LsbBitReader& bits)
{
    const auto more = bits.Take(1);
    if (!more || *more == 0)
        return more;
    const auto width = bits.Take(3);
    if (!width || *width == 0)
        return width ? std::optional<std::uint32_t>(1) : std::nullopt;
    const auto value = bits.Take(static_cast<int>(*width));
    if (!value)
        return std::nullopt;
    return (1u << *width) + *value;
}

// Reads the description of a prefix code over `size` symbols, and builds the
// code into `code` when one is given (most codes are only passed over).
bool ReadPrefixCode(LsbBitReader& bits, std::size_t size, CanonicalCode* code)
{
    const auto kind = bits.Take(2);
    if (!kind || size > kCommandSymbols)
        return false;
    std::array<std::uint8_t, kCommandSymbols> lengths{};
    if (*kind == 1) {
        // Simple: up to four symbols listed, their lengths set by their count.
        const auto countLess1 = bits.Take(2);
        if (!countLess1)
            return false;
        const std::size_t count = *countLess1 + 1;
        const int width = BitLength(size - 1);
        std::array<std::uint32_t, 4> symbols{};
        for (std::size_t i = 0; i < count; ++i) {
            const auto symbol = bits.Take(width);
            if (!symbol || *symbol >= size)
                return false;
            for (std::size_t j = 0; j < i; ++j)
                if (symbols[j] == *symbol)
                    return false;
            symbols[i] = *symbol;
        }
        std::array<std::uint8_t, 4> given = {1, 1, 0, 0};
        if (count == 3)
            given = {1, 2, 2, 0};
        if (count == 4) {
            const auto shape = bits.Take(1);
            if (!shape)
                return false;
            given = *shape ? std::array<std::uint8_t, 4>{1, 2, 3, 3} : std::array<std::uint8_t, 4>{2, 2, 2, 2};
        }
        if (!code)
            return true;
        if (count == 1) {
            code->BuildSingle(static_cast<std::uint16_t>(symbols[0]));
            return true;
        }
        for (std::size_t i = 0; i < count; ++i)
            lengths[symbols[i]] = given[i];
        return code->Build(std::span<const std::uint8_t>(lengths.data(), size));
    }

    // Complex: the lengths of a code that codes the lengths, in a fixed
    // order, the first `kind` of them left out as zero; each in a fixed code
    // of two to four bits (index: the next four bits).
    static constexpr std::array<std::uint8_t, 18> kOrder = {1, 2, 3, 4, 0, 5, 17, 6, 16, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static constexpr std::array<std::uint8_t, 16> kLengthBits = {2, 2, 2, 3, 2, 2, 2, 4, 2, 2, 2, 3, 2, 2, 2, 4};
    static constexpr std::array<std::uint8_t, 16> kLengthValue = {0, 4, 3, 2, 0, 4, 3, 1, 0, 4, 3, 2, 0, 4, 3, 5};
    std::array<std::uint8_t, 18> lengthLengths{};
    int space = 32;
    int codes = 0;
    for (std::size_t i = *kind; i < kOrder.size(); ++i) {
        const std::uint32_t next = bits.Peek(4);
        if (!bits.Skip(kLengthBits[next]))
            return false;
        const std::uint8_t length = kLengthValue[next];
        lengthLengths[kOrder[i]] = length;
        if (length != 0) {
            space -= 32 >> length;
            ++codes;
            if (space <= 0)
                break;
        }
    }
    if (codes != 1 && space != 0)
        return false;
    ShortCodeTable<5> lengthCode;
    if (!lengthCode.Build(lengthLengths, ShortCodeTable<5>::Single::TakesNoBits))
        return false;

    // The lengths: 0 to 15 as they are; 16 repeats the last non-zero length
    // and 17 repeats zero, a run of either lengthened by the next of its kind.
    std::size_t symbol = 0;
    int codeSpace = 32768;
    std::uint8_t previous = 8;
    std::uint32_t repeat = 0;
    std::uint8_t repeated = 0;
    while (symbol < size && codeSpace > 0) {
        const auto length = lengthCode.Decode(bits);
        if (!length)
            return false;
        if (*length < 16) {
            repeat = 0;
            lengths[symbol++] = static_cast<std::uint8_t>(*length);
            if (*length != 0) {
                previous = static_cast<std::uint8_t>(*length);
                codeSpace -= 32768 >> *length;
            }
            continue;
        }
        const int extraBits = *length == 16 ? 2 : 3;
        const std::uint8_t value = *length == 16 ? previous : 0;
        if (repeated != value) {
            repeat = 0;
            repeated = value;
        }
        const std::uint32_t before = repeat;
        if (repeat > 0)
            repeat = (repeat - 2) << extraBits;
        const auto extra = bits.Take(extraBits);
        if (!extra)
            return false;
        repeat += *extra + 3;
        const std::uint32_t added = repeat - before;
        if (symbol + added > size)
            return false;
        for (std::uint32_t i = 0; i < added; ++i)
            lengths[symbol++] = value;
        if (value != 0)
            codeSpace -= static_cast<int>(added << (15 - value));
    }
    if (codeSpace != 0)
        return false;
    return !code || code->Build(std::span<const std::uint8_t>(lengths.data(), size));
}

// A category's block types: their number, and when there are several, the
// codes of block types and block counts and the first block's count.
std::optional<std::uint32_t> ReadBlockTypes(LsbBitReader& bits)
{
    const auto typesLess1 = ReadSmallNumber(bits);
    if (!typesLess1)
        return std::nullopt;
    const std::uint32_t types = *typesLess1 + 1;
    if (types >= 2) {
        CanonicalCode counts;
        if (!ReadPrefixCode(bits, types + 2, nullptr) || !ReadPrefixCode(bits, kBlockCountSymbols, &counts))
            return std::nullopt;
        const auto count = counts.Decode(bits);
        if (!count || !bits.Skip(kBlockCountExtra[static_cast<std::size_t>(*count)]))
            return std::nullopt;
    }
    return types;
}

// A context map of `size` entries over `trees` trees; gives its first entry,
// the only one the first byte needs (moving to front leaves the first entry
// as it is).
std::optional<std::uint32_t> ReadContextMap(LsbBitReader& bits, std::size_t size, std::uint32_t trees)
{
    if (trees < 2)
        return 0;
    const auto runs = bits.Take(1);
    if (!runs)
        return std::nullopt;
    std::uint32_t longestRun = 0;
    if (*runs) {
        const auto runBits = bits.Take(4);
        if (!runBits)
            return std::nullopt;
        longestRun = *runBits + 1;
    }
    CanonicalCode code;
    if (!ReadPrefixCode(bits, trees + longestRun, &code))
        return std::nullopt;
    std::optional<std::uint32_t> firstEntry;
    for (std::size_t i = 0; i < size;) {
        const auto symbol = code.Decode(bits);
        if (!symbol)
            return std::nullopt;
        const auto value = static_cast<std::uint32_t>(*symbol);
        if (value != 0 && value <= longestRun) {
            const auto extra = bits.Take(static_cast<int>(value));
            if (!extra)
                return std::nullopt;
            const std::size_t run = (std::size_t{1} << value) + *extra;
            if (i + run > size)
                return std::nullopt;
            if (i == 0)
                firstEntry = 0;
            i += run;
            continue;
        }
        if (i == 0)
            firstEntry = value == 0 ? 0 : value - longestRun;
        ++i;
    }
    if (!bits.Skip(1))  // whether to move to front
        return std::nullopt;
    return firstEntry;
}

} // namespace

StartVerdict CompareFirst(std::span<const unsigned char> head, unsigned char first)
{
    constexpr auto undecided = StartVerdict::Undecided;
    LsbBitReader bits(head);
    // The window size: one, four or seven bits.
    const auto large = bits.Take(1);
    if (!large)
        return undecided;
    if (*large) {
        const auto size = bits.Take(3);
        if (!size)
            return undecided;
        if (*size == 0) {
            const auto small = bits.Take(3);
            if (!small || *small == 1)
                return undecided;
        }
    }

    // The first meta-block's header: an empty last one, or metadata, is left
    // to the decoder.
    const auto last = bits.Take(1);
    if (!last)
        return undecided;
    if (*last) {
        const auto empty = bits.Take(1);
        if (!empty || *empty)
            return undecided;
    }
    const auto nibbles = bits.Take(2);
    if (!nibbles || *nibbles == 3 || !bits.Skip(static_cast<int>(*nibbles + 4) * 4))
        return undecided;
    if (!*last) {
        const auto uncompressed = bits.Take(1);
        if (!uncompressed)
            return undecided;
        if (*uncompressed) {
            bits.AlignToByte();
            const auto byte = bits.Take(8);
            if (!byte)
                return undecided;
            return *byte == first ? undecided : StartVerdict::Differs;
        }
    }

    const auto literalTypes = ReadBlockTypes(bits);
    const auto commandTypes = literalTypes ? ReadBlockTypes(bits) : std::nullopt;
    const auto distanceTypes = commandTypes ? ReadBlockTypes(bits) : std::nullopt;
    if (!distanceTypes)
        return undecided;
    const auto postfix = bits.Take(2);
    const auto direct = bits.Take(4);
    if (!postfix || !direct || !bits.Skip(static_cast<int>(*literalTypes) * 2))  // each literal type's context mode
        return undecided;
    const std::uint32_t directCodes = *direct << *postfix;

    const auto literalTreesLess1 = ReadSmallNumber(bits);
    if (!literalTreesLess1)
        return undecided;
    const std::uint32_t literalTrees = *literalTreesLess1 + 1;
    const auto firstTree = ReadContextMap(bits, std::size_t{*literalTypes} * 64, literalTrees);
    if (!firstTree)
        return undecided;
    const auto distanceTreesLess1 = ReadSmallNumber(bits);
    if (!distanceTreesLess1 || !ReadContextMap(bits, std::size_t{*distanceTypes} * 4, *distanceTreesLess1 + 1))
        return undecided;

    // The literal codes (keeping the one the first byte is coded with), the
    // insert-and-copy codes (keeping the first block type's), the distance
    // codes.
    CanonicalCode literals;
    for (std::uint32_t tree = 0; tree < literalTrees; ++tree)
        if (!ReadPrefixCode(bits, kLiteralSymbols, tree == *firstTree ? &literals : nullptr))
            return undecided;
    CanonicalCode commands;
    for (std::uint32_t type = 0; type < *commandTypes; ++type)
        if (!ReadPrefixCode(bits, kCommandSymbols, type == 0 ? &commands : nullptr))
            return undecided;
    const std::size_t distanceSymbols = 16 + directCodes + (std::size_t{48} << *postfix);
    for (std::uint32_t tree = 0; tree <= *distanceTreesLess1; ++tree)
        if (!ReadPrefixCode(bits, distanceSymbols, nullptr))
            return undecided;

    // The first command: its insert length code, from the cell its symbol
    // falls in, then the extra bits of both lengths before the literals.
    const auto command = commands.Decode(bits);
    if (!command)
        return undecided;
    static constexpr std::array<std::uint8_t, 11> kInsertBase = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
    static constexpr std::array<std::uint8_t, 11> kCopyBase = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};
    const auto cell = static_cast<std::size_t>(*command >> 6);
    const std::size_t insertCode = kInsertBase[cell] + ((*command >> 3) & 7);
    const std::size_t copyCode = kCopyBase[cell] + (*command & 7);
    if (insertCode == 0 || !bits.Skip(kInsertExtra[insertCode]) || !bits.Skip(kCopyExtra[copyCode]))
        return undecided;
    // The stream's first byte has nothing before it, which makes its context
    // 0 in every context mode.
    const auto literal = literals.Decode(bits);
    if (!literal)
        return undecided;
    return *literal == first ? undecided : StartVerdict::Differs;
}

} // namespace BrotliStart
