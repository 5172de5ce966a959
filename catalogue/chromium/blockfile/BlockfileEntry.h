#pragma once
// One entry of the blockfile cache, read from its blocks: the fields of its
// first 96 bytes, its key (inline, or at an address of its own when long), its
// response record (stream 0), where its body (stream 1) lies, and the last use
// its rankings node gives. Every address is checked against the file it names
// before it is read.

#include "BlockfileAddress.h"
#include "BlockfileFiles.h"
#include "WebCacheEntry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// An entry takes one to four blocks of 256 bytes.
inline constexpr std::size_t kBlockfileEntryMaxBytes = 4 * 256;
// The fields a walk of the chains reads: the key's hash and the next entry's address.
inline constexpr std::size_t kBlockfileEntryHash = 0;
inline constexpr std::size_t kBlockfileEntryNext = 4;

// An entry read from its blocks, ready to visit.
struct BlockfileReadEntry {
    std::string id;
    WebCacheEntry entry;
    std::optional<BlockfilePlace> body;  // none for an empty body
    BlockfileAddress address;            // of the entry
    std::uint32_t rankings = 0;          // the address of its rankings node
    std::int64_t responseTime = 0;       // the last use when the node gives none
};

class BlockfileEntryReader {
public:
    // files must outlive the reader.
    explicit BlockfileEntryReader(BlockfileFiles& files) : files_(files) {}

    // An entry in the normal state that holds a response (not another's sparse data).
    static bool IsResponse(std::span<const unsigned char> entry);

    // The entry in entry's blocks when it is in the normal state and its
    // key and body can be read.
    std::optional<BlockfileReadEntry> Read(const BlockfileAddress& address, std::span<const unsigned char> entry);

    // The last use from the entry's rankings node, when the node names the
    // entry back; else the response time read with the entry.
    std::int64_t LastUsed(const BlockfileReadEntry& read);

private:
    // The bytes a stream or long key of size bytes lies in: a block or a
    // separate file that holds them all.
    std::optional<BlockfilePlace> LocateData(std::uint32_t value, std::uint64_t size);
    // The key: inline after the fields when it fits the entry's blocks, else
    // at an address of its own.
    std::optional<std::string> Key(std::span<const unsigned char> entry);
    // What the response record (stream 0) says, into read.
    void Response(std::span<const unsigned char> entry, WebCacheEntry& read);

    BlockfileFiles& files_;
};
