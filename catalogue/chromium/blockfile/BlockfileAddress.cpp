/*
 * Decodes a blockfile cache address into its kind, file number and block range, and names the file
 * it lives in. DecodeBlockfileAddress rejects unused addresses, kinds above 4 and block addresses
 * with reserved bits set. BlockSize and FileName derive their values from the decoded kind and
 * file.
 */
#include "BlockfileAddress.h"

#include <cstdio>

namespace {

constexpr std::uint32_t kInUse = 0x80000000u;
constexpr std::uint32_t kKindMask = 0x70000000u;
constexpr int kKindShift = 28;
constexpr std::uint32_t kFileNumberMask = 0x0FFFFFFFu;
constexpr std::uint32_t kReservedBits = 0x0C000000u;
constexpr std::uint32_t kCountMask = 0x03000000u;
constexpr int kCountShift = 24;
constexpr std::uint32_t kSelectorMask = 0x00FF0000u;
constexpr int kSelectorShift = 16;
constexpr std::uint32_t kStartBlockMask = 0x0000FFFFu;

constexpr std::uint32_t kLastDataKind = 4;

} // namespace

std::uint32_t BlockSizeOf(BlockfileKind kind)
{
    switch (kind) {
    case BlockfileKind::SeparateFile:
        return 0;
    case BlockfileKind::Rankings:
        return 36;
    case BlockfileKind::Block256:
        return 256;
    case BlockfileKind::Block1K:
        return 1024;
    case BlockfileKind::Block4K:
        return 4096;
    }
    // A kind outside the enumerators, as a cast can produce, also gives 0.
    return 0;
}

std::uint32_t BlockfileAddress::BlockSize() const
{
    return BlockSizeOf(kind);
}

std::string BlockfileAddress::FileName() const
{
    // 16 bytes are enough: "data_" plus at most three digits, or "f_" plus at most seven hex
    // digits for a 28-bit number.
    char name[16];
    if (InBlockFile())
        std::snprintf(name, sizeof name, "data_%u", static_cast<unsigned>(file));
    else
        std::snprintf(name, sizeof name, "f_%06x", static_cast<unsigned>(file));
    return name;
}

std::optional<BlockfileAddress> DecodeBlockfileAddress(std::uint32_t value)
{
    if (!(value & kInUse))
        return std::nullopt;
    const std::uint32_t kind = (value & kKindMask) >> kKindShift;
    if (kind > kLastDataKind)
        return std::nullopt;
    BlockfileAddress address;
    address.value = value;
    address.kind = static_cast<BlockfileKind>(kind);
    // A separate-file address has no block fields, so startBlock and blockCount stay 0.
    if (!address.InBlockFile()) {
        address.file = value & kFileNumberMask;
        return address;
    }
    if (value & kReservedBits)
        return std::nullopt;
    address.file = (value & kSelectorMask) >> kSelectorShift;
    address.startBlock = value & kStartBlockMask;
    // The two count bits give 1 to 4 blocks. Example: 0xA0010015 is in use, of kind 2 (256-byte
    // blocks), with count bits 0 (one block), file data_1 and first block 21. It therefore starts
    // at 8192 + 21 * 256 = 13568.
    address.blockCount = ((value & kCountMask) >> kCountShift) + 1;
    return address;
}
