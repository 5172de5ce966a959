/*
 * Reads a Simple Cache index from a ByteSource without loading it whole. One small read of at most
 * 40 bytes covers the pickle header and the largest index header. The magic and a version from 6
 * to 9 are checked there, and the payload's end is fixed. The entries are then read in chunks of
 * at most 2048, and each usable hash and time is handed to a callback. ParseSimpleCacheIndex runs
 * the same walk over memory and collects the results into a map.
 */
#include "SimpleCacheIndex.h"

#include "ChromiumTime.h"
#include "ByteOrder.h"
#include "PickleReader.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t kPickleHeaderBytes = 8;  // payload size, CRC
constexpr std::uint64_t kIndexMagic = 0x656e74657220796f;
constexpr std::uint32_t kOldestVersion = 6;
constexpr std::uint32_t kNewestVersion = 9;
constexpr std::uint32_t kFirstVersionWithReason = 7;
// magic, version, count, cache size and (from version 7) the reason.
constexpr std::size_t kLargestHeaderBytes = 8 + 4 + 8 + 8 + 4;
// hash, last used, size.
constexpr std::uint64_t kEntryBytes = 24;
constexpr std::uint64_t kEntriesAChunk = 2048;

} // namespace

void ForEachSimpleCacheIndexEntry(const ByteSource& index,
                                  const std::function<void(std::uint64_t hash, std::int64_t micros)>& visit)
{
    // The payload's stated size when it lies within the file; past the end,
    // what is there: entries are read while they are whole.
    const std::uint64_t size = index.Size();
    unsigned char start[kPickleHeaderBytes + kLargestHeaderBytes];
    // A file shorter than the 40 bytes gives a shorter read, and the PickleReader then fails on
    // the fields it lacks.
    const std::size_t startBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof start));
    if (startBytes < kPickleHeaderBytes || !index.ReadAt(0, start, startBytes))
        return;
    const std::uint64_t stated = platform::LoadLe32(start);
    const std::uint64_t payloadEnd = stated <= size - kPickleHeaderBytes ? kPickleHeaderBytes + stated : size;

    // The header reader sees only bytes inside the payload, so a small stated size makes the
    // header fields fail rather than read past it.
    const auto headerEnd = static_cast<std::size_t>(std::min<std::uint64_t>(payloadEnd, startBytes));
    PickleReader reader(std::span<const unsigned char>(start + kPickleHeaderBytes, headerEnd - kPickleHeaderBytes));
    const auto magic = reader.U64();
    const auto version = reader.U32();
    const auto count = reader.U64();
    const auto cacheSize = reader.U64();
    if (!magic || *magic != kIndexMagic || !version || *version < kOldestVersion || *version > kNewestVersion ||
        !count || !cacheSize)
        return;
    // Only the reason's presence is checked; its value is not used.
    if (*version >= kFirstVersionWithReason && !reader.U32())
        return;

    // Whole entries, a chunk of them at a time.
    std::uint64_t at = headerEnd - reader.Remaining();
    std::uint64_t left = *count;
    std::vector<unsigned char> chunk;
    while (left > 0 && payloadEnd - at >= kEntryBytes) {
        // The chunk never exceeds 2048 × 24 = 49152 bytes, nor the whole entries left before
        // payloadEnd, so a lying count cannot size the buffer.
        const std::uint64_t entries = std::min({left, (payloadEnd - at) / kEntryBytes, kEntriesAChunk});
        chunk.resize(static_cast<std::size_t>(entries * kEntryBytes));
        if (!index.ReadAt(at, chunk.data(), chunk.size()))
            return;
        PickleReader entry(chunk);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const auto hash = entry.U64();
            const auto time = entry.I64();
            entry.U64();  // the entry's size
            // A time that converts to 0 counts as unusable, and that entry is passed over.
            if (const std::int64_t micros = ChromiumTimeToUnixMicros(*time); micros != 0)
                visit(*hash, micros);
        }
        at += entries * kEntryBytes;
        left -= entries;
    }
}

std::unordered_map<std::uint64_t, std::int64_t> ParseSimpleCacheIndex(std::span<const unsigned char> bytes)
{
    std::unordered_map<std::uint64_t, std::int64_t> lastUsed;
    ForEachSimpleCacheIndexEntry(MemoryByteSource(bytes),
                                 [&lastUsed](std::uint64_t hash, std::int64_t micros) { lastUsed.emplace(hash, micros); });
    return lastUsed;
}
