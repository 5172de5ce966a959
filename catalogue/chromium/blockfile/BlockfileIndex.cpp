#include "BlockfileIndex.h"

#include "LittleEndian.h"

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

bool Fail(std::string* why, std::string reason)
{
    if (why)
        *why = std::move(reason);
    return false;
}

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
    std::uint32_t value = 0;
    for (char c : id) {
        if (c >= '0' && c <= '9')
            value = value << 4 | static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value << 4 | static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// The index's table length, after its header and size are checked; 0 with
// *why on failure.
std::uint32_t BlockfileTableLength(const ByteSource& index, std::string* why)
{
    std::array<unsigned char, kIndexHeaderBytes> header{};
    if (index.Size() < header.size()) {
        Fail(why, "too small for a blockfile index");
        return 0;
    }
    if (!index.ReadAt(0, header.data(), header.size())) {
        Fail(why, "the index could not be read");
        return 0;
    }
    if (U32(header, 0) != kIndexMagic) {
        Fail(why, "not a blockfile index (wrong magic number)");
        return 0;
    }
    const std::uint32_t version = U32(header, kIndexVersion);
    if (std::find(std::begin(kIndexVersions), std::end(kIndexVersions), version) == std::end(kIndexVersions)) {
        Fail(why, "index version " + std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF) +
                      " is not known");
        return 0;
    }
    // Chromium finds a key's bucket by masking its hash with length - 1.
    const std::uint32_t length = U32(header, kIndexTableLength);
    if (length == 0 || (length & (length - 1)) != 0) {
        Fail(why, "the index's table length " + std::to_string(length) + " is not a power of two");
        return 0;
    }
    if (!index.Holds(kIndexHeaderBytes, std::uint64_t{length} * 4)) {
        Fail(why, "the index is shorter than its table");
        return 0;
    }
    return length;
}
