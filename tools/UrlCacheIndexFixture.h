#pragma once
// Writes web-cache index files (index.dat) in Wine's layout, for tests and
// fuzzing seeds. The bytes and the offsets of every part are exposed, so a
// test can damage exactly the field it means to.

#include "FixtureBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace urlcachefixture {

inline constexpr const char* WineSignature = "WINE URLCache Ver 0.2012001";
inline constexpr const char* WindowsSignature = "Client UrlCache MMF Ver 5.2";
inline constexpr std::uint8_t NoFolder = 0xFE;
inline constexpr std::uint32_t BlockBytes = 0x80;
inline constexpr std::uint32_t BlocksStart = 0x4000;
inline constexpr std::uint32_t SlotsPerTable = 448;

// Offsets of the fields of a URL entry, from the entry's start.
namespace field {
inline constexpr std::uint32_t Blocks = 0x04;
inline constexpr std::uint32_t LastModified = 0x08;
inline constexpr std::uint32_t LastAccessed = 0x10;
inline constexpr std::uint32_t FileSize = 0x20;
inline constexpr std::uint32_t Address = 0x34;
inline constexpr std::uint32_t Folder = 0x38;
inline constexpr std::uint32_t FileName = 0x3C;
inline constexpr std::uint32_t Headers = 0x44;
inline constexpr std::uint32_t HeadersSize = 0x48;
} // namespace field

// One hash-table slot and the entry it points to.
struct Entry {
    std::string address = "http://example.test/a.png";
    std::uint8_t folder = 0;       // index into Index::folders, or NoFolder
    std::string fileName = "a[0]";  // empty: no local file (offset 0)
    std::uint64_t fileSize = 0;
    std::uint64_t lastModified = 0;
    std::uint64_t lastAccessed = 0;
    std::string headers;            // raw response headers; empty: none (offset 0)
    std::string tag = "URL ";       // the entry's 4-character signature ("REDR", "LEAK", ...)
    std::uint32_t keyFlags = 0;     // low 6 bits of the slot's key: 0 a URL entry, 1 deleted, ...
};

struct Index {
    std::string signature = WineSignature;
    std::vector<std::string> folders = {"AAAAAAAA"};  // 8 characters each (longer are cut)
    std::vector<Entry> entries;
    std::uint32_t slotsPerTable = SlotsPerTable;  // fewer make a chain of several tables
};

// Where Build put each part, as file offsets.
struct Layout {
    std::vector<std::uint32_t> tables;   // each table's offset, in chain order
    struct Placed {
        std::uint32_t offset = 0;       // the entry's start
        std::uint32_t blocks = 0;       // its size in blocks
        std::uint32_t slot = 0;         // file offset of its hash-table slot (key, then offset)
        std::uint32_t address = 0;      // string offsets from the entry's start (0: none)
        std::uint32_t fileName = 0;
        std::uint32_t headers = 0;
    };
    std::vector<Placed> entries;         // in the order of Index::entries
};

// Response headers as a server sends them, with the given Content-Type line
// (none when contentType is empty).
std::string ResponseHeaders(const std::string& contentType, std::uint64_t contentLength = 0);

// The bytes of the index file; *layout (when given) says where each part is.
std::vector<unsigned char> Build(const Index& index, Layout* layout = nullptr);

// Little-endian stores into built bytes, for damaging a field, and writing
// bytes out.
using fixturebytes::PutU32;
using fixturebytes::PutU64;
using fixturebytes::WriteFile;

} // namespace urlcachefixture
