/*
 * Builds Chromium Simple Cache bytes in memory and writes them out as a cache folder. PickleWriter
 * lays out response records and the index as little-endian, 4-byte-aligned fields, with the
 * payload size stored in a reserved header. BuildEntry wraps a body and a response record in the
 * entry header and end records, and each end record carries a CRC from Crc32. WriteCacheFolder
 * names each entry file by HashOfKey and FileNameOf, then builds the index from the file sizes it
 * collects. The layout structs take their values from writer offsets read just before each field
 * is appended.
 */
#include "SimpleCacheFixture.h"

#include <cstdio>
#include <filesystem>

namespace simplecachefixture {
namespace {

constexpr std::uint32_t kEntryVersion = 5;
// Written into the marker `index` file at the folder's top, not into index-dir/the-real-index.
constexpr std::uint32_t kFakeIndexVersion = 9;
constexpr std::uint32_t kTruncated = 1u << 12;
constexpr std::uint32_t kHasExtraFlags = 1u << 31;
constexpr std::uint32_t kHasOriginalResponseTime = 1u << 2;
constexpr std::uint32_t kEndHasCrc = 1;
constexpr std::uint32_t kEndHasKeySha256 = 2;

// Fields appended as Chromium's pickles hold them: little-endian, each padded
// to 4 bytes.
class PickleWriter {
public:
    // The first headerBytes bytes start as zeros so Finish can store the payload size at offset 0;
    // Offset() counts this header, so layout offsets run from the record's start.
    explicit PickleWriter(std::size_t headerBytes) : bytes_(headerBytes, 0), headerBytes_(headerBytes) {}

    std::size_t Offset() const { return bytes_.size(); }
    void U32(std::uint32_t value) { Append(value, 4); }
    void U16(std::uint16_t value) { Append(value, 2); }
    void U64(std::uint64_t value) { Append(value, 8); }
    void String(const std::string& text)
    {
        U32(static_cast<std::uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        Pad();
    }
    // The bytes with the payload size in the header's first u32.
    std::vector<unsigned char> Finish()
    {
        // The stored size leaves out the reserved header. bytes_ is moved out, so a writer yields
        // its bytes once.
        PutU32(bytes_, 0, static_cast<std::uint32_t>(bytes_.size() - headerBytes_));
        return std::move(bytes_);
    }

private:
    // Least significant byte first; a U16 is padded too, so 8802 fills 2 bytes plus 2 zeros.
    void Append(std::uint64_t value, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            bytes_.push_back(static_cast<unsigned char>(value >> (8 * i)));
        Pad();
    }
    void Pad()
    {
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }

    std::vector<unsigned char> bytes_;
    std::size_t headerBytes_;
};

// Bitwise CRC-32 without a table, with the start and final inversions that zlib's crc32 uses; 0u -
// (crc & 1u) is all ones only when the low bit is set, so the polynomial is XORed in only then.
std::uint32_t Crc32(const unsigned char* data, std::size_t n)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void AppendU32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    PutU32(bytes, bytes.size() - 4, value);
}

void AppendU64(std::vector<unsigned char>& bytes, std::uint64_t value)
{
    bytes.resize(bytes.size() + 8);
    PutU64(bytes, bytes.size() - 8, value);
}

// An end record: magic, flags, CRC32, stream size, padding when 24 bytes.
void AppendEnd(std::vector<unsigned char>& bytes, std::size_t record, std::uint32_t flags, std::uint32_t crc,
               std::uint32_t streamSize)
{
    // The fields are packed without padding, so a record is 20 bytes, and the trailing zero u32
    // makes it 24.
    AppendU64(bytes, EndMagic);
    AppendU32(bytes, flags);
    AppendU32(bytes, crc);
    AppendU32(bytes, streamSize);
    if (record == 24)
        AppendU32(bytes, 0);
}

} // namespace

std::string HeaderText(const Response& response)
{
    std::string text = response.statusLine;
    text += '\0';
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value;
        text += '\0';
    }
    text += '\0';
    return text;
}

std::vector<unsigned char> ResponseRecord(const Response& response, RecordLayout* layout)
{
    PickleWriter pickle(4);
    RecordLayout where;
    // With the defaults (version 3, extraFlags 4), the flags are 3 plus bit 31. The flags field
    // sits at 4, the response time at 20 (4 + 4 flags + 4 extra flags + 8 request time) and the
    // header length at 36.
    std::uint32_t flags = response.version & 0xFFu;
    if (response.truncated)
        flags |= kTruncated;
    if (response.extraFlags != 0)
        flags |= kHasExtraFlags;
    where.flags = pickle.Offset();
    pickle.U32(flags);
    if (response.extraFlags != 0)
        pickle.U32(response.extraFlags);
    pickle.U64(static_cast<std::uint64_t>(response.requestTime));
    where.responseTime = pickle.Offset();
    pickle.U64(static_cast<std::uint64_t>(response.responseTime));
    // Only extraFlags bit 2 adds this field, and it moves the header text 8 bytes further on.
    if (response.extraFlags & kHasOriginalResponseTime)
        pickle.U64(static_cast<std::uint64_t>(response.originalResponseTime));
    where.headersLength = pickle.Offset();
    pickle.String(HeaderText(response));
    pickle.String("127.0.0.1");
    pickle.U16(8802);
    where.end = pickle.Offset();
    if (layout)
        *layout = where;
    return pickle.Finish();
}

std::vector<unsigned char> BuildEntry(const Entry& entry, EntryLayout* layout)
{
    EntryLayout where;
    where.record = entry.records == Records::Padded24 ? 24 : 20;
    std::vector<unsigned char> bytes;
    // Magic, version, key length and the low 32 bits of HashOfKey make 20 bytes; the 24-byte
    // layout adds a zero u32, so the key starts at where.record.
    AppendU64(bytes, HeaderMagic);
    AppendU32(bytes, kEntryVersion);
    AppendU32(bytes, static_cast<std::uint32_t>(entry.key.size()));
    AppendU32(bytes, static_cast<std::uint32_t>(HashOfKey(entry.key)));  // Chromium: a hash of the key
    if (where.record == 24)
        AppendU32(bytes, 0);
    bytes.insert(bytes.end(), entry.key.begin(), entry.key.end());

    where.body = bytes.size();
    // Stream 1, the body, comes first, and its end record has a stream-size field of 0.
    bytes.insert(bytes.end(), entry.body.begin(), entry.body.end());
    where.bodyEnd = bytes.size();
    AppendEnd(bytes, where.record, kEndHasCrc, Crc32(entry.body.data(), entry.body.size()), 0);

    // Stream 0, the response record, follows the body's end record; the last end record in the
    // file carries its size and CRC.
    const std::vector<unsigned char> stream0 = ResponseRecord(entry.response);
    where.stream0 = bytes.size();
    where.stream0Size = stream0.size();
    bytes.insert(bytes.end(), stream0.begin(), stream0.end());
    std::uint32_t flags = kEndHasCrc;
    // Sets flag 2 and puts the fixed bytes 0xA0 to 0xBF, not derived from the key, between stream
    // 0 and the last end record.
    if (entry.keySha256) {
        flags |= kEndHasKeySha256;
        for (std::size_t i = 0; i < 32; ++i)
            bytes.push_back(static_cast<unsigned char>(0xA0 + i));
    }
    where.lastEnd = bytes.size();
    AppendEnd(bytes, where.record, flags, Crc32(stream0.data(), stream0.size()),
              static_cast<std::uint32_t>(stream0.size()));
    if (layout)
        *layout = where;
    return bytes;
}

std::vector<unsigned char> BuildIndex(const Index& index)
{
    // The 8 reserved bytes hold the payload size at 0 and the CRC at 4.
    PickleWriter pickle(8);  // payload size, CRC
    pickle.U64(IndexMagic);
    pickle.U32(index.version);
    pickle.U64(index.entries.size());
    std::uint64_t total = 0;
    for (const IndexEntry& entry : index.entries)
        total += entry.size;
    pickle.U64(total);
    if (index.version >= 7)
        pickle.U32(0);  // why it was written: 0, on shutdown
    // Each entry is three u64s, 24 bytes. From version 8 on, the size is rounded up to 256 and
    // shifted left 8 bits, so 1000 becomes 4 << 8 = 1024.
    for (const IndexEntry& entry : index.entries) {
        pickle.U64(entry.hash);
        pickle.U64(static_cast<std::uint64_t>(entry.lastUsed));
        // Versions 8 on: size in 256-byte units above one byte of in-memory data.
        pickle.U64(index.version >= 8 ? (entry.size + 255) / 256 << 8 : entry.size);
    }
    pickle.U64(static_cast<std::uint64_t>(index.lastModified));
    std::vector<unsigned char> bytes = pickle.Finish();
    // The CRC covers everything after the 8-byte header, so it is stored after Finish and does not
    // cover the payload size.
    PutU32(bytes, 4, Crc32(bytes.data() + 8, bytes.size() - 8));
    return bytes;
}

std::uint64_t HashOfKey(const std::string& key)
{
    // An empty key returns this starting value unchanged.
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string FileNameOf(std::uint64_t hash)
{
    // 16 hex digits, "_0" and the NUL need 19 bytes, so any 64-bit hash fits.
    char name[24];
    std::snprintf(name, sizeof name, "%016llx_0", static_cast<unsigned long long>(hash));
    return name;
}

bool WriteCacheFolder(const std::string& folder, const std::vector<FolderEntry>& entries)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Creating index-dir also creates folder when it is missing.
    fs::create_directories(fs::path(folder) / "index-dir", error);
    if (error)
        return false;
    // The marker is the header magic and kFakeIndexVersion, zero-filled to 24 bytes.
    std::vector<unsigned char> marker;
    AppendU64(marker, HeaderMagic);
    AppendU32(marker, kFakeIndexVersion);
    marker.resize(24, 0);
    if (!WriteFile((fs::path(folder) / "index").string(), marker))
        return false;

    Index index;
    for (const FolderEntry& entry : entries) {
        const std::vector<unsigned char> bytes = BuildEntry(entry.entry);
        const std::uint64_t hash = HashOfKey(entry.entry.key);
        if (!WriteFile((fs::path(folder) / FileNameOf(hash)).string(), bytes))
            return false;
        // The index records the whole entry file's size, not the body's size.
        index.entries.push_back({hash, entry.lastUsed, bytes.size()});
    }
    // The index is written last; a failure on any earlier file returns before it exists.
    return WriteFile((fs::path(folder) / "index-dir" / "the-real-index").string(), BuildIndex(index));
}

} // namespace simplecachefixture
