/*
 * Turns the bytes of one entry's blocks into an entry ready to visit. Read checks the state and
 * flags first, then reads the key (inline, or at its own address), takes the address from it,
 * places the body without reading it, and parses stream 0 into the entry. Every address beyond the
 * entry's own blocks goes through LocateData and the shared BlockfileFiles, which checks the file
 * and its bounds before any read. LastUsed is a separate call, made later on demand, that reads
 * the rankings node only when the node names the entry back.
 */
#include "BlockfileEntry.h"

#include "BlockfileCache.h"
#include "BlockfileIndex.h"
#include "ChromiumCacheKey.h"
#include "ChromiumResponseInfo.h"
#include "ChromiumTime.h"
#include "ByteOrder.h"

#include <array>
#include <string_view>
#include <vector>

namespace {

// An entry: fields of its first 96 bytes, then the key (the hash at 0 and
// the next entry at 4 are the walk's).
constexpr std::size_t kEntryRankings = 8;
constexpr std::size_t kEntryState = 20;
constexpr std::size_t kEntryKeyLength = 32;
constexpr std::size_t kEntryLongKey = 36;
constexpr std::size_t kEntryDataSizes = 40;      // i32 [4]
constexpr std::size_t kEntryDataAddresses = 56;  // u32 [4]
constexpr std::size_t kEntryFlags = 72;
constexpr std::size_t kEntryKey = 96;
constexpr std::uint32_t kStateNormal = 0;
// The entry holds a piece of another entry's sparse data, not a response.
constexpr std::uint32_t kFlagChildEntry = 2;

// A rankings node: u64 last used, u64 last modified, u32 next, u32 previous,
// u32 the entry it ranks, i32 dirty, u32 self hash.
constexpr std::size_t kRankingsBytes = 36;
constexpr std::size_t kRankingsLastUsed = 0;
constexpr std::size_t kRankingsContents = 24;

} // namespace

bool BlockfileEntryReader::IsResponse(std::span<const unsigned char> entry)
{
    // Only state 0 with the child flag clear passes, so evicted or doomed entries and sparse
    // pieces are dropped before any other bytes are read.
    return platform::Le32(entry, kEntryState) == kStateNormal && (platform::Le32(entry, kEntryFlags) & kFlagChildEntry) == 0;
}

std::optional<BlockfileReadEntry> BlockfileEntryReader::Read(const BlockfileAddress& address,
                                                           std::span<const unsigned char> entry)
{
    if (!IsResponse(entry))
        return std::nullopt;
    const auto key = Key(entry);
    if (!key)
        return std::nullopt;
    const std::string_view url = AddressOfChromiumCacheKey(*key);
    if (url.empty())
        return std::nullopt;

    BlockfileReadEntry read;
    // The size is stored as an i32 but read unsigned, so a negative size shows up here as more
    // than 0x7FFFFFFF and is refused.
    const std::uint32_t bodySize = platform::Le32(entry, kEntryDataSizes + 4);
    if (bodySize > 0x7FFFFFFFu)
        return std::nullopt;
    // With a size of 0 the body's address is never looked at, so an entry with an empty body still
    // reads.
    if (bodySize != 0) {
        read.body = LocateData(platform::Le32(entry, kEntryDataAddresses + 4), bodySize);
        if (!read.body)
            return std::nullopt;
        read.entry.bodyOffset = read.body->offset;
        read.entry.bodyLength = bodySize;
    }
    // For example, address 0xA0010015 gives the id "a0010015".
    read.id = BlockfileEntryId(address.value);
    read.entry.address.assign(url);
    Response(entry, read.entry);
    read.address = address;
    read.rankings = platform::Le32(entry, kEntryRankings);
    // The response time is kept so that LastUsed can fall back to it when the node is unreadable
    // or names another entry.
    read.responseTime = read.entry.lastUsedMicros;
    return read;
}

std::int64_t BlockfileEntryReader::LastUsed(const BlockfileReadEntry& read)
{
    const auto node = DecodeBlockfileAddress(read.rankings);
    // A node must be a single block in the rankings file; any other address falls back to the
    // response time.
    if (!node || node->kind != BlockfileKind::Rankings || node->blockCount != 1)
        return read.responseTime;
    const auto place = files_.Locate(*node);
    std::array<unsigned char, kRankingsBytes> bytes{};
    // A node whose contents field names a different entry would give another entry's time, so it
    // is ignored.
    if (!place || !place->file->ReadAt(place->offset, bytes.data(), bytes.size()) ||
        platform::Le32(bytes, kRankingsContents) != read.address.value)
        return read.responseTime;
    const std::int64_t lastUsed = ChromiumTimeToUnixMicros(static_cast<std::int64_t>(platform::Le64(bytes, kRankingsLastUsed)));
    // A result of 0 counts as no recorded use.
    return lastUsed != 0 ? lastUsed : read.responseTime;
}

std::optional<BlockfilePlace> BlockfileEntryReader::LocateData(std::uint32_t value, std::uint64_t size)
{
    const auto address = DecodeBlockfileAddress(value);
    // Streams and long keys never lie in the rankings file, so such an address is refused as
    // damage.
    if (!address || address->kind == BlockfileKind::Rankings)
        return std::nullopt;
    auto place = files_.Locate(*address);
    // capacity is the whole span of the blocks, or the separate file's size. A 600-byte stream at
    // an address of two 256-byte blocks (512 bytes) is refused.
    if (!place || place->capacity < size)
        return std::nullopt;
    return place;
}

std::optional<std::string> BlockfileEntryReader::Key(std::span<const unsigned char> entry)
{
    const std::uint32_t length = platform::Le32(entry, kEntryKeyLength);
    if (length == 0 || length > MaxBlockfileKeyBytes)
        return std::nullopt;
    const std::uint32_t longKey = platform::Le32(entry, kEntryLongKey);
    if (longKey == 0) {
        // The inline key must fit in the blocks after the 96 bytes of fields. With one 256-byte
        // block, that leaves at most 160 bytes.
        if (length > entry.size() - kEntryKey)
            return std::nullopt;
        const auto inline_ = entry.subspan(kEntryKey, length);
        return std::string(inline_.begin(), inline_.end());
    }
    // The long key's address must span at least length bytes, so the read below stays inside it.
    const auto place = LocateData(longKey, length);
    if (!place)
        return std::nullopt;
    std::string key(length, '\0');
    if (!place->file->ReadAt(place->offset, key.data(), key.size()))
        return std::nullopt;
    return key;
}

void BlockfileEntryReader::Response(std::span<const unsigned char> entry, WebCacheEntry& read)
{
    const std::uint32_t size = platform::Le32(entry, kEntryDataSizes);
    if (size == 0)
        return;
    const auto place = size <= MaxBlockfileStream0Bytes ? LocateData(platform::Le32(entry, kEntryDataAddresses), size)
                                                       : std::nullopt;
    // The buffer is sized only when there is a place. Without one, the || skips the read and the
    // record is marked Damaged, as it is for a record over 1 MiB.
    std::vector<unsigned char> record(place ? size : 0);
    if (!place || !place->file->ReadAt(place->offset, record.data(), record.size())) {
        read.recordFault = ResponseRecordFault::Damaged;
        return;
    }
    TakeChromiumResponseRecord(record, read);
}
