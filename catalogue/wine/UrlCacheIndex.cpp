#include "UrlCacheIndex.h"

#include "AsciiText.h"
#include "ByteOrder.h"
#include "PathJoin.h"
#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

namespace {

// Layout of index.dat (little-endian).
constexpr std::size_t kSignatureBytes = 28;
constexpr std::array<std::string_view, 2> kSignatures = {
    std::string_view("WINE URLCache Ver 0.2012001\0", kSignatureBytes),
    std::string_view("Client UrlCache MMF Ver 5.2\0", kSignatureBytes),
};
constexpr std::size_t kFirstTableField = 0x20;
constexpr std::size_t kFolderCountField = 0x48;
constexpr std::size_t kFolderTable = 0x4C;
constexpr std::size_t kFolderRecordBytes = 12;  // u32 file count, 8 name characters
constexpr std::size_t kFolderNameBytes = 8;
constexpr std::uint32_t kMaxFolders = 32;
constexpr std::size_t kHeaderBytes = kFolderTable + kMaxFolders * kFolderRecordBytes;  // 0x1CC
constexpr std::uint64_t kBlocksStart = 0x4000;
constexpr std::uint64_t kBlockBytes = 0x80;

constexpr std::size_t kTableSlots = 448;
constexpr std::size_t kTableSlotsStart = 0x10;
constexpr std::uint64_t kTableBytes = kTableSlotsStart + kTableSlots * 8;
// A real cache needs a few hundred tables at most; this bounds a hostile chain
// well before the file's size would.
constexpr std::size_t kMaxTables = 8192;
constexpr std::uint32_t kKeyFlagMask = 0x3F;  // flags 0: a URL entry

// URL entry fields, from the entry's start.
constexpr std::size_t kEntryBlocks = 0x04;
constexpr std::size_t kEntryModified = 0x08;
constexpr std::size_t kEntryAccessed = 0x10;
constexpr std::size_t kEntryFileSize = 0x20;
constexpr std::size_t kEntryAddress = 0x34;
constexpr std::size_t kEntryFolder = 0x38;
constexpr std::size_t kEntryFileName = 0x3C;
constexpr std::size_t kEntryHeaders = 0x44;
constexpr std::size_t kEntryHeadersSize = 0x48;
constexpr std::size_t kEntryFixedBytes = 0x4C;
static_assert(kEntryFixedBytes <= kBlockBytes, "one block holds the fixed fields");
constexpr std::uint8_t kNoFolder = 0xFE;

bool HasTag(std::span<const unsigned char> bytes, std::size_t at, std::string_view tag)
{
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (bytes[at + i] != static_cast<unsigned char>(tag[i]))
            return false;
    }
    return true;
}

bool IsAsciiAlnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }
using platform::AsciiUpper;

// Key of the lookup by file: the folder upper-cased, a separator no folder
// name holds, the file name as it is.
std::string FileKey(std::string_view folder, std::string_view fileName)
{
    std::string key;
    key.reserve(folder.size() + 1 + fileName.size());
    for (char c : folder)
        key += AsciiUpper(c);
    key += '/';
    key += fileName;
    return key;
}

// Regions of the file that hash tables and entries have claimed. Real
// indexes never share a block between two of them; refusing any overlap ends
// chains that loop and keeps the total work linear, since every accepted
// entry's bytes are scanned once.
class ClaimedRegions {
public:
    // Claims [begin, end) when it overlaps nothing claimed before.
    bool Claim(std::uint64_t begin, std::uint64_t end)
    {
        auto next = regions_.lower_bound(begin);
        if (next != regions_.end() && next->first < end)
            return false;
        if (next != regions_.begin() && std::prev(next)->second > begin)
            return false;
        regions_.emplace_hint(next, begin, end);
        return true;
    }

private:
    std::map<std::uint64_t, std::uint64_t> regions_;  // begin -> end
};

// A block-aligned region of `length` bytes at `offset` within the file's
// block area.
bool IsBlockRegion(std::uint64_t offset, std::uint64_t length, std::size_t fileSize)
{
    return offset >= kBlocksStart && (offset - kBlocksStart) % kBlockBytes == 0 && length <= fileSize &&
           offset <= fileSize - length;
}

// The NUL-terminated string at `at` within entry; no value when it has no
// NUL before the entry's end.
std::optional<std::string_view> EntryString(std::span<const unsigned char> entry, std::uint64_t at)
{
    if (at >= entry.size())
        return std::nullopt;
    const auto* begin = reinterpret_cast<const char*>(entry.data()) + at;
    const std::string_view rest(begin, entry.size() - at);
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos)
        return std::nullopt;
    return rest.substr(0, end);
}

using platform::StartsWithIgnoringAsciiCase;
using platform::TrimAscii;

// The first Content-Type header's value among the stored response headers
// (lines ended by CR LF, or LF alone), up to the blank line that ends them
// or a NUL. Empty when absent or not printable ASCII.
std::string ContentType(std::string_view headers)
{
    headers = headers.substr(0, headers.find('\0'));
    constexpr std::string_view name = "Content-Type:";
    while (!headers.empty()) {
        const std::size_t end = headers.find('\n');
        std::string_view line = headers.substr(0, end);
        headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        if (!StartsWithIgnoringAsciiCase(line, name))
            continue;
        const std::string_view value = TrimAscii(line.substr(name.size()));
        for (char c : value) {
            if (!IsPrintableAscii(static_cast<unsigned char>(c)))
                return {};
        }
        return std::string(value);
    }
    return {};
}

struct Folder {
    std::string name;  // empty when the stored name is not 8 letters and digits
};

// The URL entry at `offset`; no value when it is damaged or overlaps a
// claimed region.
std::optional<UrlCacheEntry> ReadUrlEntry(std::span<const unsigned char> bytes, std::uint64_t offset,
                                          const std::vector<Folder>& folders, ClaimedRegions& claimed)
{
    if (!IsBlockRegion(offset, kBlockBytes, bytes.size()) || !HasTag(bytes, offset, "URL "))
        return std::nullopt;
    const std::uint64_t length = std::uint64_t{platform::Le32(bytes, offset + kEntryBlocks)} * kBlockBytes;
    if (length == 0 || !IsBlockRegion(offset, length, bytes.size()) || !claimed.Claim(offset, offset + length))
        return std::nullopt;
    const auto entry = bytes.subspan(offset, length);

    UrlCacheEntry result;
    const auto address = EntryString(entry, platform::Le32(entry, kEntryAddress));
    if (!address || address->empty())
        return std::nullopt;
    for (char c : *address) {
        if (!IsPrintableAscii(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    result.address = *address;

    const std::uint8_t folder = entry[kEntryFolder];
    if (folder != kNoFolder) {
        if (folder >= folders.size() || folders[folder].name.empty())
            return std::nullopt;
        result.folder = folders[folder].name;
    }
    if (const std::uint32_t nameAt = platform::Le32(entry, kEntryFileName); nameAt != 0) {
        const auto name = EntryString(entry, nameAt);
        if (!name || *name == "." || *name == ".." || name->find(platform::PathSeparator) != std::string_view::npos)
            return std::nullopt;
        result.fileName = *name;
    }

    result.fileSize = platform::Le64(entry, kEntryFileSize);
    result.lastModified = platform::Le64(entry, kEntryModified);
    result.lastAccessed = platform::Le64(entry, kEntryAccessed);

    const std::uint64_t headersAt = platform::Le32(entry, kEntryHeaders);
    const std::uint64_t headersSize = platform::Le32(entry, kEntryHeadersSize);
    if (headersAt != 0 && headersSize != 0) {
        if (headersAt >= length || headersSize > length - headersAt)
            return std::nullopt;
        result.contentType = ContentType(
            std::string_view(reinterpret_cast<const char*>(entry.data()) + headersAt, headersSize));
    }
    return result;
}

} // namespace

UrlCacheIndex UrlCacheIndex::Parse(std::span<const unsigned char> bytes)
{
    UrlCacheIndex index;
    index.state_ = UrlCacheIndexState::NotAnIndex;
    if (bytes.size() < kHeaderBytes)
        return index;
    const bool known = std::any_of(kSignatures.begin(), kSignatures.end(),
                                   [bytes](std::string_view signature) { return HasTag(bytes, 0, signature); });
    const std::uint32_t folderCount = known ? platform::Le32(bytes, kFolderCountField) : 0;
    if (!known || folderCount > kMaxFolders)
        return index;
    index.state_ = UrlCacheIndexState::Read;

    std::vector<Folder> folders(folderCount);
    for (std::size_t i = 0; i < folderCount; ++i) {
        const std::size_t at = kFolderTable + i * kFolderRecordBytes + 4;
        bool valid = true;
        for (std::size_t c = 0; c < kFolderNameBytes; ++c)
            valid = valid && IsAsciiAlnum(bytes[at + c]);
        if (valid)
            folders[i].name.assign(reinterpret_cast<const char*>(bytes.data()) + at, kFolderNameBytes);
    }

    // Follow the chain of hash tables first, so that no entry can claim a
    // table's blocks. A table that is damaged, overlaps an earlier one (a
    // loop) or lies outside the file ends the chain.
    ClaimedRegions claimed;
    std::vector<std::uint64_t> tables;
    constexpr std::uint64_t tableBlocks = (kTableBytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    for (std::uint64_t at = platform::Le32(bytes, kFirstTableField); at != 0 && tables.size() < kMaxTables;
         at = platform::Le32(bytes, at + 8)) {
        if (!IsBlockRegion(at, kTableBytes, bytes.size()) || !HasTag(bytes, at, "HASH") ||
            !claimed.Claim(at, at + tableBlocks))
            break;
        tables.push_back(at);
    }

    for (std::uint64_t table : tables) {
        for (std::size_t slot = 0; slot < kTableSlots; ++slot) {
            const std::size_t at = table + kTableSlotsStart + slot * 8;
            if ((platform::Le32(bytes, at) & kKeyFlagMask) != 0)
                continue;  // free, deleted, redirect, lock...
            if (auto entry = ReadUrlEntry(bytes, platform::Le32(bytes, at + 4), folders, claimed))
                index.Add(std::move(*entry));
        }
    }
    return index;
}

void UrlCacheIndex::Add(UrlCacheEntry entry)
{
    if (!entry.folder.empty() && !entry.fileName.empty())
        byFile_.emplace(FileKey(entry.folder, entry.fileName), entries_.size());
    entries_.push_back(std::move(entry));
}

const UrlCacheEntry* UrlCacheIndex::Find(std::string_view folderName, std::string_view fileName) const
{
    if (folderName.empty() || fileName.empty())
        return nullptr;
    const auto found = byFile_.find(FileKey(folderName, fileName));
    return found == byFile_.end() ? nullptr : &entries_[found->second];
}

const UrlCacheEntry* UrlCacheIndex::FindInFolder(std::string_view folderPath, std::string_view fileName) const
{
    while (!folderPath.empty() && folderPath.back() == platform::PathSeparator)
        folderPath.remove_suffix(1);
    const std::size_t slash = folderPath.rfind(platform::PathSeparator);
    return Find(slash == std::string_view::npos ? folderPath : folderPath.substr(slash + 1), fileName);
}

UrlCacheIndex ReadUrlCacheIndex(const std::string& path)
{
    int error = 0;
    std::vector<unsigned char> bytes;
    if (!platform::ReadRegularFile(path, platform::LinkPolicy::NoFollow, MaxUrlCacheIndexBytes, bytes, &error)) {
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            return UrlCacheIndex(UrlCacheIndexState::Missing);
        case ELOOP:
        case EISDIR:
        case EINVAL:
            return UrlCacheIndex(UrlCacheIndexState::NotARegularFile);
        case EFBIG:
            return UrlCacheIndex(UrlCacheIndexState::TooLarge);
        default:
            return UrlCacheIndex(UrlCacheIndexState::Unreadable);
        }
    }
    return UrlCacheIndex::Parse(bytes);
}

std::optional<std::int64_t> FileTimeToUnixSeconds(std::uint64_t fileTime)
{
    if (fileTime == 0)
        return std::nullopt;
    constexpr std::int64_t secondsFrom1601To1970 = 11644473600;
    return static_cast<std::int64_t>(fileTime / 10000000u) - secondsFrom1601To1970;
}
