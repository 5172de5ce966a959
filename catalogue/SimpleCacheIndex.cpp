/*
 * Reads a Chromium simple cache index into a map from each entry's hash to its last-used time in
 * Unix microseconds. It checks the magic, a version from 6 to 9, the count and the cache size, and
 * from version 7 one more field.
 */
#include "SimpleCacheIndex.h"

#include "ChromiumTime.h"
#include "PickleReader.h"

namespace {

constexpr std::size_t kPickleHeaderBytes = 8;  // payload size, CRC
constexpr std::uint64_t kIndexMagic = 0x656e74657220796f;
constexpr std::uint32_t kOldestVersion = 6;
constexpr std::uint32_t kNewestVersion = 9;
constexpr std::uint32_t kFirstVersionWithReason = 7;

} // namespace

std::unordered_map<std::uint64_t, std::int64_t> ParseSimpleCacheIndex(std::span<const unsigned char> bytes)
{
    std::unordered_map<std::uint64_t, std::int64_t> lastUsed;
    // A payload size past the end leaves what is there: entries are read
    // while they are whole.
    if (bytes.size() < kPickleHeaderBytes)
        return lastUsed;
    const auto payload = PicklePayload(bytes, kPickleHeaderBytes);
    // When PicklePayload gives no value, everything after the header is read instead.
    PickleReader reader(payload ? *payload : bytes.subspan(kPickleHeaderBytes));

    const auto magic = reader.U64();
    const auto version = reader.U32();
    const auto count = reader.U64();
    const auto cacheSize = reader.U64();
    if (!magic || *magic != kIndexMagic || !version || *version < kOldestVersion || *version > kNewestVersion ||
        !count || !cacheSize)
        return lastUsed;
    if (*version >= kFirstVersionWithReason && !reader.U32())
        return lastUsed;

    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto hash = reader.U64();
        const auto time = reader.I64();
        const auto size = reader.U64();
        // The first incomplete entry ends the loop, so a count larger than the data holds reads
        // nothing past it.
        if (!hash || !time || !size)
            break;
        if (const std::int64_t micros = ChromiumTimeToUnixMicros(*time); micros != 0)
            lastUsed.emplace(*hash, micros);
    }
    return lastUsed;
}
