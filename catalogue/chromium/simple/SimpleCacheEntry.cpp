/*
 * Reads one Simple Cache entry file from both of its ends. It first reads the last 24 bytes to
 * learn the record size, then the header, then the trailer (stream 1's end record, stream 0, an
 * optional SHA-256), and last the key right after the header. The body is never read: its offset
 * and length come from where the key ends and where the trailer begins. Each step refuses with a
 * reason before a later read depends on it. SimpleCacheHashOfFileName stands apart and checks such
 * a file's name.
 */
#include "SimpleCacheEntry.h"

#include "AsciiText.h"
#include "ChromiumCacheKey.h"
#include "ChromiumResponseInfo.h"
#include "ByteOrder.h"
#include "Refusal.h"

#include <array>
#include <span>
#include <vector>

namespace {

constexpr std::uint64_t kHeaderMagic = 0xfcfb6d1ba7725c30;
constexpr std::uint64_t kEndMagic = 0xf4fa6f45970d41d8;
constexpr std::uint32_t kEntryVersion = 5;
constexpr std::uint32_t kEndFlagKeySha256 = 2;
constexpr std::uint64_t kSha256Bytes = 32;

// Header and end records have the same size in one file: 24 bytes, or 20
// without the trailing padding.
constexpr std::size_t kPaddedRecord = 24;
constexpr std::size_t kPackedRecord = 20;

// Field offsets, the same in both sizes.
constexpr std::size_t kHeaderVersion = 8;
constexpr std::size_t kHeaderKeyLength = 12;
constexpr std::size_t kEndFlags = 8;
constexpr std::size_t kEndStreamSize = 16;

constexpr const char* kUnreadable = "the file could not be read (it may have changed while it was read)";

} // namespace

std::optional<WebCacheEntry> ReadSimpleCacheEntry(const ByteSource& file, std::string* why)
{
    const std::uint64_t size = file.Size();
    // The smallest possible file holds a header, stream 1's end record and the last end record,
    // each at least 20 bytes: 60 in all.
    if (size < 3 * kPackedRecord)
        return Refuse(why, "too small for a cache entry");

    // The last end record tells the two sizes of records apart: its magic
    // number sits 24 or 20 bytes before the end.
    std::array<unsigned char, kPaddedRecord> tail{};
    if (!file.ReadAt(size - tail.size(), tail.data(), tail.size()))
        return Refuse(why, kUnreadable);
    std::size_t record = 0;
    // The padded size is tried first: the magic at tail offset 0 means 24-byte records, and at
    // offset 4 it means 20-byte records.
    if (platform::Le64(tail, 0) == kEndMagic)
        record = kPaddedRecord;
    else if (platform::Le64(tail, kPaddedRecord - kPackedRecord) == kEndMagic)
        record = kPackedRecord;
    else
        return Refuse(why, "no end record at the end of the file (an entry being written or damaged)");
    const auto last = std::span<const unsigned char>(tail).last(record);

    std::array<unsigned char, kPaddedRecord> header{};
    // Only record bytes are read. With 20-byte records the last 4 bytes stay zero, but the fields
    // used lie in the first 16.
    if (!file.ReadAt(0, header.data(), record))
        return Refuse(why, kUnreadable);
    if (platform::Le64(header, 0) != kHeaderMagic)
        return Refuse(why, "not a Simple Cache entry (wrong magic number)");
    if (const std::uint32_t version = platform::Le32(header, kHeaderVersion); version != kEntryVersion)
        return Refuse(why, "entry version " + std::to_string(version) + " is not known");

    // From the end: [stream 1's end record][stream 0][SHA-256?][last end record].
    const std::uint64_t stream0Size = platform::Le32(last, kEndStreamSize);
    if (stream0Size > MaxSimpleCacheStream0Bytes)
        return Refuse(why, "response record larger than 1 MiB");
    // When flag bit 2 is set, a 32-byte key hash sits between stream 0 and the last end record.
    const std::uint64_t sha = (platform::Le32(last, kEndFlags) & kEndFlagKeySha256) ? kSha256Bytes : 0;
    const std::uint64_t lastEnd = size - record;
    // For example, with 24-byte records, a 300-byte stream 0 and the hash in a 1000-byte file:
    // trailer is 356, lastEnd is 976 and bodyEnd is 620.
    const std::uint64_t trailer = record + stream0Size + sha;  // all small: no overflow
    // The check also keeps room for the header before the trailer, so bodyEnd - record below
    // cannot underflow.
    if (trailer + record > lastEnd)
        return Refuse(why, "response record runs past the start of the file");
    const std::uint64_t bodyEnd = lastEnd - trailer;

    std::vector<unsigned char> trailerBytes(static_cast<std::size_t>(trailer));
    if (!file.ReadAt(bodyEnd, trailerBytes.data(), trailerBytes.size()))
        return Refuse(why, kUnreadable);
    // A wrong stream 0 size moves this magic, so the check catches it.
    if (platform::Le64(trailerBytes, 0) != kEndMagic)
        return Refuse(why, "no end record after the body (a wrong response record size)");

    const std::uint64_t keyLength = platform::Le32(header, kHeaderKeyLength);
    if (keyLength > MaxSimpleCacheKeyBytes)
        return Refuse(why, "key longer than 1 MiB");
    if (keyLength > bodyEnd - record)
        return Refuse(why, "key runs past the end of the body");
    std::string key(static_cast<std::size_t>(keyLength), '\0');
    if (!file.ReadAt(record, key.data(), key.size()))
        return Refuse(why, kUnreadable);
    const std::string_view address = AddressOfChromiumCacheKey(key);
    if (address.empty())
        return Refuse(why, "the key holds no address");

    WebCacheEntry entry;
    entry.address.assign(address);
    // Continuing the example, a 50-byte key gives bodyOffset 74 and bodyLength 620 - 74 = 546.
    entry.bodyOffset = record + keyLength;
    entry.bodyLength = bodyEnd - entry.bodyOffset;
    // Stream 0 lies inside the trailer, right after stream 1's end record.
    TakeChromiumResponseRecord(std::span<const unsigned char>(trailerBytes).subspan(record, stream0Size), entry);
    return entry;
}

std::optional<std::uint64_t> SimpleCacheHashOfFileName(std::string_view name)
{
    constexpr std::size_t digits = 16;
    // The name must be exactly 18 characters, ending in "_0". Names with any other suffix, such as
    // stream files, give no value.
    if (name.size() != digits + 2 || name.substr(digits) != "_0")
        return std::nullopt;
    return platform::ParseLowerHex(name.substr(0, digits));
}
