#include "BlockfileIndex.h"

#include "AsciiText.h"
#include "ByteOrder.h"
#include "Refusal.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <span>
#include <utility>

namespace {

constexpr std::uint32_t kIndexMagic = 0xC103CAC3u;
constexpr std::uint32_t kIndexVersions[] = {0x20000, 0x20001, 0x30000};
constexpr std::size_t kIndexHeaderBytes = kBlockfileIndexHeaderBytes;
constexpr std::size_t kIndexVersion = 4;
constexpr std::size_t kIndexTableLength = 28;

} // namespace

// 8 lower-case hex digits. Made for every entry read, so without snprintf,
// whose format parsing costs many times this loop.
std::string BlockfileEntryId(std::uint32_t address)
{
    std::string id(8, '0');
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = "0123456789abcdef"[(address >> (28 - 4 * i)) & 0xFu];
    return id;
}

// The address an id names: exactly 8 lower-case hex digits, as BlockfileEntryId writes.
std::optional<std::uint32_t> BlockfileAddressOfId(const std::string& id)
{
    if (id.size() != 8)
        return std::nullopt;
    const auto value = platform::ParseLowerHex(id);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// The index's table length, after its header and size are checked; 0 with
// *why on failure.
std::uint32_t BlockfileTableLength(const ByteSource& index, std::string* why)
{
    std::array<unsigned char, kIndexHeaderBytes> header{};
    if (index.Size() < header.size()) {
        Refuse(why, "too small for a blockfile index");
        return 0;
    }
    if (!index.ReadAt(0, header.data(), header.size())) {
        Refuse(why, "the index could not be read");
        return 0;
    }
    if (platform::Le32(header, 0) != kIndexMagic) {
        Refuse(why, "not a blockfile index (wrong magic number)");
        return 0;
    }
    const std::uint32_t version = platform::Le32(header, kIndexVersion);
    if (std::find(std::begin(kIndexVersions), std::end(kIndexVersions), version) == std::end(kIndexVersions)) {
        Refuse(why, "index version " + std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF) +
                      " is not known");
        return 0;
    }
    // Chromium finds a key's bucket by masking its hash with length - 1.
    const std::uint32_t length = platform::Le32(header, kIndexTableLength);
    if (length == 0 || (length & (length - 1)) != 0) {
        Refuse(why, "the index's table length " + std::to_string(length) + " is not a power of two");
        return 0;
    }
    if (!index.Holds(kIndexHeaderBytes, std::uint64_t{length} * 4)) {
        Refuse(why, "the index is shorter than its table");
        return 0;
    }
    return length;
}
