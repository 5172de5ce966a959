#pragma once
// Reader for the index of a web cache: index.dat in the cache's Content.IE5
// folder, as Wine writes it ("WINE URLCache Ver 0.2012001") and as Windows
// did ("Client UrlCache MMF Ver 5.2"), which share one layout. It maps each
// cached file back to the address it came from and its response headers.
//
// The file is outside input. Every offset, size and count in it is checked
// against the file and against the entry that holds it; a damaged entry is
// skipped and the others are still read; the work is linear in the file's
// size. An index that cannot be read is simply absent: nothing depends on it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One URL entry of the index.
struct UrlCacheEntry {
    std::string address;      // the address as stored (printable ASCII, never empty)
    std::string folder;       // the cache folder's 8-character name; empty when none
    std::string fileName;     // the local file's name in that folder; empty when none
    std::uint64_t fileSize = 0;      // the cached file's size in bytes
    std::uint64_t lastModified = 0;  // FILETIME (100 ns since 1601-01-01 UTC), 0 when unset
    std::uint64_t lastAccessed = 0;  // FILETIME
    std::string contentType;  // the response's Content-Type value, trimmed; empty when unknown
};

// Why an index holds what it holds.
enum class UrlCacheIndexState : std::uint8_t {
    Read,             // a valid header was read (its entries may still be few or none)
    Missing,          // no file at the path
    NotARegularFile,  // a link, folder, FIFO, device or socket
    TooLarge,         // over MaxUrlCacheIndexBytes
    Unreadable,       // the file could not be opened or read
    NotAnIndex,       // wrong signature or a header that cannot be trusted
};

// No larger index is read.
inline constexpr std::uint64_t MaxUrlCacheIndexBytes = 256u * 1024u * 1024u;

class UrlCacheIndex {
public:
    // An absent index: no entries, state Missing.
    UrlCacheIndex() = default;
    // An index without entries, for a file that could not be read.
    explicit UrlCacheIndex(UrlCacheIndexState state) : state_(state) {}

    // Reads an index from the bytes of an index.dat. Never reads outside them.
    static UrlCacheIndex Parse(std::span<const unsigned char> bytes);

    UrlCacheIndexState State() const { return state_; }
    // Every URL entry read, in the order of the hash tables and their slots.
    const std::vector<UrlCacheEntry>& Entries() const { return entries_; }

    // The entry whose local file is fileName in the cache folder folderName
    // (the folder's bare name, compared without regard to ASCII case; the
    // file name compared exactly), or nullptr. When two entries name the
    // same file, the first in table order is kept.
    const UrlCacheEntry* Find(std::string_view folderName, std::string_view fileName) const;

    // As Find, given the full path of the file's folder: its last component
    // (trailing separators ignored) is the folder's name.
    const UrlCacheEntry* FindInFolder(std::string_view folderPath, std::string_view fileName) const;

private:
    void Add(UrlCacheEntry entry);

    UrlCacheIndexState state_ = UrlCacheIndexState::Missing;
    std::vector<UrlCacheEntry> entries_;
    std::unordered_map<std::string, std::size_t> byFile_;  // FileKey -> position in entries_
};

// Reads the index at path without following a link and without blocking on
// a FIFO or device. Any failure gives an index without entries whose state
// says why.
UrlCacheIndex ReadUrlCacheIndex(const std::string& path);

// Seconds since 1970-01-01 UTC of a FILETIME; no value for 0 (unset).
std::optional<std::int64_t> FileTimeToUnixSeconds(std::uint64_t fileTime);
