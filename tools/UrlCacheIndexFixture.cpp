/*
 * Builds the bytes of a web-cache index file in Wine's layout, zero-filled, in this order: a
 * header at offset 0, a chain of hash tables starting at BlocksStart, then each packed entry right
 * after the tables. PackEntry lays out one entry and records its string offsets. Build then gives
 * every entry a file offset and a hash-table slot, sizes the file and writes the header, folder
 * table, block bitmap, tables and entries. When asked, it also returns that placement as a Layout,
 * so a test can find any field again.
 */
#include "UrlCacheIndexFixture.h"

#include <algorithm>

namespace urlcachefixture {
namespace {

constexpr std::uint32_t kTableBlocks = 0x20;
constexpr std::uint32_t kEntryFixedBytes = 0x68;  // Wine's URL entry up to its strings
constexpr std::uint32_t kFreeSlot = 3;             // a free slot holds 3 in both words
constexpr std::size_t kSignatureBytes = 28;
constexpr std::size_t kFolderTable = 0x4C;
constexpr std::size_t kBitmap = 0x250;

// Rounds up to a multiple of 4, e.g. 130 becomes 132 and 132 stays 132.
std::uint32_t Align4(std::uint32_t n) { return (n + 3u) & ~3u; }

// An entry's bytes before they are placed; offsets are from its start.
struct Packed {
    std::vector<unsigned char> bytes;
    Layout::Placed where;
};

void PutString(std::vector<unsigned char>& bytes, std::uint32_t at, const std::string& text)
{
    std::copy(text.begin(), text.end(), bytes.begin() + at);
    // The terminator fits because PackEntry reserved size + 1 bytes for each string.
    bytes[at + text.size()] = 0;
}

Packed PackEntry(const Entry& entry)
{
    Packed packed;
    Layout::Placed& where = packed.where;
    std::uint32_t end = kEntryFixedBytes;
    where.address = end;
    // The default address of 25 characters starts at 0x68 (104) and ends at Align4(104 + 26) =
    // 132. A fileName of "a[0]" then takes 132 to 140.
    end = Align4(end + static_cast<std::uint32_t>(entry.address.size()) + 1);
    if (!entry.fileName.empty()) {
        where.fileName = end;
        end = Align4(end + static_cast<std::uint32_t>(entry.fileName.size()) + 1);
    }
    if (!entry.headers.empty()) {
        where.headers = end;
        end = Align4(end + static_cast<std::uint32_t>(entry.headers.size()) + 1);
    }
    where.blocks = (end + BlockBytes - 1) / BlockBytes;

    std::vector<unsigned char>& bytes = packed.bytes;
    // The buffer covers whole blocks, so copying it into the file fills every block the entry
    // claims.
    bytes.resize(std::size_t{where.blocks} * BlockBytes);
    // Pattern-fills the whole entry first; the fixed part is then cleared, so the pattern survives
    // only in alignment gaps and after the last string.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
        PutU32(bytes, at, 0xDEADBEEFu);  // Wine fills unused space so
    std::fill(bytes.begin(), bytes.begin() + kEntryFixedBytes, 0);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(i < entry.tag.size() ? entry.tag[i] : ' ');
    PutU32(bytes, field::Blocks, where.blocks);
    PutU64(bytes, field::LastModified, entry.lastModified);
    PutU64(bytes, field::LastAccessed, entry.lastAccessed);
    PutU64(bytes, field::FileSize, entry.fileSize);
    PutU32(bytes, field::Address, where.address);
    bytes[field::Folder] = entry.folder;
    PutU32(bytes, field::FileName, where.fileName);
    PutU32(bytes, 0x40, 1);  // entry type: a normal cache entry
    PutU32(bytes, field::Headers, where.headers);
    PutU32(bytes, field::HeadersSize, static_cast<std::uint32_t>(entry.headers.size()));
    PutString(bytes, where.address, entry.address);
    if (where.fileName != 0)
        PutString(bytes, where.fileName, entry.fileName);
    if (where.headers != 0)
        PutString(bytes, where.headers, entry.headers);
    return packed;
}

} // namespace

// The header block always ends with an empty line and always carries a Content-Length, which is 0
// unless one is given.
std::string ResponseHeaders(const std::string& contentType, std::uint64_t contentLength)
{
    std::string headers = "HTTP/1.1 200 OK\r\nServer: fixture\r\n";
    if (!contentType.empty())
        headers += "Content-Type: " + contentType + "\r\n";
    headers += "Content-Length: " + std::to_string(contentLength) + "\r\n\r\n";
    return headers;
}

std::vector<unsigned char> Build(const Index& index, Layout* layout)
{
    // Keeps the slots per table between 1 and SlotsPerTable, so a 0 cannot divide by zero below.
    const std::uint32_t perTable = std::clamp<std::uint32_t>(index.slotsPerTable, 1, SlotsPerTable);
    // Even an index with no entries gets one table, which lets front() below always have a value.
    const std::size_t tableCount = std::max<std::size_t>(1, (index.entries.size() + perTable - 1) / perTable);

    Layout placed;
    std::uint32_t nextBlock = 0;
    for (std::size_t t = 0; t < tableCount; ++t) {
        // Each table takes 0x20 blocks (0x1000 bytes), so two tables sit at 0x4000 and 0x5000, and
        // the entries begin at 0x6000.
        placed.tables.push_back(BlocksStart + nextBlock * BlockBytes);
        nextBlock += kTableBlocks;
    }
    std::vector<Packed> packed;
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        packed.push_back(PackEntry(index.entries[i]));
        Layout::Placed& where = packed.back().where;
        where.offset = BlocksStart + nextBlock * BlockBytes;
        where.slot = placed.tables[i / perTable] + 0x10 + static_cast<std::uint32_t>(i % perTable) * 8;
        nextBlock += where.blocks;
        placed.entries.push_back(where);
    }
    const std::uint32_t usedBlocks = nextBlock;
    // Capacity is the used block count rounded up to a multiple of 128, never below 128. So 70
    // used blocks give 128, and a file size of 0x4000 + 128 * 0x80 = 0x8000.
    const std::uint32_t capacity = std::max<std::uint32_t>(128, (usedBlocks + 127) / 128 * 128);
    const std::uint32_t fileSize = BlocksStart + capacity * BlockBytes;

    std::vector<unsigned char> bytes(fileSize, 0);
    // The buffer is zero-filled, so a signature shorter than 28 bytes stays zero-terminated.
    for (std::size_t i = 0; i < kSignatureBytes && i < index.signature.size(); ++i)
        bytes[i] = static_cast<unsigned char>(index.signature[i]);
    PutU32(bytes, 0x1C, fileSize);
    PutU32(bytes, 0x20, placed.tables.front());
    PutU32(bytes, 0x24, capacity);
    PutU32(bytes, 0x28, usedBlocks);
    PutU32(bytes, 0x48, static_cast<std::uint32_t>(index.folders.size()));
    // Each folder record is 12 bytes: a zero word, then up to 8 name characters, zero-padded. Only
    // the first 32 folders are written.
    for (std::size_t f = 0; f < index.folders.size() && f < 32; ++f) {
        const std::size_t at = kFolderTable + f * 12;
        PutU32(bytes, at, 0);
        for (std::size_t c = 0; c < 8 && c < index.folders[f].size(); ++c)
            bytes[at + 4 + c] = static_cast<unsigned char>(index.folders[f][c]);
    }
    // One bit per used block, counting from the first table. The loop also stops if the bitmap
    // would reach BlocksStart.
    for (std::uint32_t block = 0; block < usedBlocks && kBitmap + block / 8 < BlocksStart; ++block)
        bytes[kBitmap + block / 8] |= static_cast<unsigned char>(1u << (block % 8));

    for (std::size_t t = 0; t < tableCount; ++t) {
        const std::uint32_t at = placed.tables[t];
        bytes[at] = 'H';
        bytes[at + 1] = 'A';
        bytes[at + 2] = 'S';
        bytes[at + 3] = 'H';
        PutU32(bytes, at + 4, kTableBlocks);
        // The last table's next offset is 0, which ends the chain.
        PutU32(bytes, at + 8, t + 1 < tableCount ? placed.tables[t + 1] : 0);
        PutU32(bytes, at + 12, static_cast<std::uint32_t>(t));
        // Every slot of a table starts out free, including slots beyond perTable, which stay free.
        for (std::uint32_t slot = 0; slot < SlotsPerTable; ++slot) {
            PutU32(bytes, at + 0x10 + slot * 8, kFreeSlot);
            PutU32(bytes, at + 0x14 + slot * 8, kFreeSlot);
        }
    }
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const Layout::Placed& where = packed[i].where;
        std::copy(packed[i].bytes.begin(), packed[i].bytes.end(), bytes.begin() + where.offset);
        // Keys in Wine are hashes of the address with the flags in the low
        // 6 bits; the reader never checks the hash.
        PutU32(bytes, where.slot, static_cast<std::uint32_t>(i + 1) << 6 | (index.entries[i].keyFlags & 0x3Fu));
        // The second word of a slot is the entry's file offset, matching Layout::Placed::slot.
        PutU32(bytes, where.slot + 4, where.offset);
    }
    // The placement is moved out only when the caller passed a Layout.
    if (layout)
        *layout = std::move(placed);
    return bytes;
}

} // namespace urlcachefixture
