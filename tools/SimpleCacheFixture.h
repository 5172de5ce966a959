#pragma once
// Writes Chromium Simple Cache files for tests, benchmarks and fuzzing seeds:
// response records (the pickle the other two Chromium formats share), `_0`
// entry files with 24- or 20-byte records, the index, and a whole Cache_Data
// folder. The offsets of every part are exposed, so a test can damage exactly
// the field it means to.

#include "FixtureBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simplecachefixture {

inline constexpr std::uint64_t HeaderMagic = 0xfcfb6d1ba7725c30;
inline constexpr std::uint64_t EndMagic = 0xf4fa6f45970d41d8;
inline constexpr std::uint64_t IndexMagic = 0x656e74657220796f;

// Chromium's time (microseconds since 1601-01-01 UTC) of a Unix time in seconds.
constexpr std::int64_t ChromiumTime(std::int64_t unixSeconds)
{
    return (unixSeconds + 11'644'473'600) * 1'000'000;
}

struct Response {
    std::string statusLine = "HTTP/1.1 200 OK";
    std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "image/png"}};
    std::int64_t requestTime = ChromiumTime(1'797'129'508);
    std::int64_t responseTime = ChromiumTime(1'797'129'509);
    std::int64_t originalResponseTime = ChromiumTime(1'797'000'000);  // written when extraFlags has bit 2
    bool truncated = false;
    // Newer records carry extra flags, written when not 0 (then bit 31 of the
    // flags is set). Their bit 2 puts the original response time after the
    // response time; bit 0 says a shared dictionary was used.
    std::uint32_t extraFlags = 4;
    std::uint32_t version = 3;  // the low byte of the flags
};

// Where ResponseRecord put the fields of a response record, from the record's start.
struct RecordLayout {
    std::size_t flags = 0;          // i32
    std::size_t responseTime = 0;   // i64
    std::size_t headersLength = 0;  // u32, then the header text
    std::size_t end = 0;            // the record's size
};

// The status line and headers, each ended by a NUL, then one more NUL.
std::string HeaderText(const Response& response);
// A whole response record: payload size, flags, times, header text, and
// the remote address and port as Chromium writes them after it.
std::vector<unsigned char> ResponseRecord(const Response& response, RecordLayout* layout = nullptr);

enum class Records {
    Padded24,  // 64-bit builds
    Packed20,  // older 32-bit builds: no trailing padding
};

struct Entry {
    std::string key = "1/0/_dk_http://example.test http://example.test http://example.test/a.png";
    std::vector<unsigned char> body;
    Response response;
    Records records = Records::Padded24;
    bool keySha256 = true;  // end flag 2 and 32 bytes standing for the key's SHA-256
};

// Where BuildEntry put each part, as file offsets.
struct EntryLayout {
    std::size_t record = 0;       // the size of the header and of each end record
    std::size_t body = 0;         // the body's start (the key starts at `record`)
    std::size_t bodyEnd = 0;      // stream 1's end record
    std::size_t stream0 = 0;      // the response record
    std::size_t stream0Size = 0;
    std::size_t lastEnd = 0;      // the last end record; the file ends one record later
};

std::vector<unsigned char> BuildEntry(const Entry& entry, EntryLayout* layout = nullptr);

struct IndexEntry {
    std::uint64_t hash = 0;
    std::int64_t lastUsed = 0;  // Chromium time
    std::uint64_t size = 0;
};

struct Index {
    std::uint32_t version = 9;
    std::vector<IndexEntry> entries;
    std::int64_t lastModified = ChromiumTime(1'797'129'600);
};

// The bytes of index-dir/the-real-index; entries start at offset 40 (36 before version 7), 24 bytes each.
std::vector<unsigned char> BuildIndex(const Index& index);

// A stable, well spread entry hash for a key. Chromium uses the SHA-1 of the
// key; nothing that reads the cache checks it.
std::uint64_t HashOfKey(const std::string& key);
// "<16 lower-case hex digits>_0".
std::string FileNameOf(std::uint64_t hash);

struct FolderEntry {
    Entry entry;
    std::int64_t lastUsed = ChromiumTime(1'797'129'510);  // Chromium time, for the index
};

// Writes a Cache_Data folder (created when missing): the marker `index`,
// `index-dir/the-real-index` listing every entry, and one `<hash>_0` file per
// entry, named by HashOfKey. False on failure.
bool WriteCacheFolder(const std::string& folder, const std::vector<FolderEntry>& entries);

// Little-endian stores into built bytes, for damaging a field, and writing
// bytes out.
using fixturebytes::PutU32;
using fixturebytes::PutU64;
using fixturebytes::WriteFile;

} // namespace simplecachefixture
