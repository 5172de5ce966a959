#include "BlockfileCache.h"

#include "BlockfileIndex.h"
#include "ChromiumCacheKey.h"
#include "ChromiumResponseInfo.h"
#include "ChromiumTime.h"
#include "FolderStream.h"
#include "LittleEndian.h"
#include "Refusal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kIndexHeaderBytes = kBlockfileIndexHeaderBytes;
// The table is read this many addresses at a time.
constexpr std::size_t kTableChunk = 4096;

// An entry: fields of its first 96 bytes, then the key.
constexpr std::size_t kEntryBlockBytes = 256;
constexpr std::size_t kEntryMaxBytes = 4 * kEntryBlockBytes;
constexpr std::size_t kEntryHash = 0;
constexpr std::size_t kEntryNext = 4;
constexpr std::size_t kEntryRankings = 8;
constexpr std::size_t kEntryState = 20;
constexpr std::size_t kEntryKeyLength = 32;
constexpr std::size_t kEntryLongKey = 36;
constexpr std::size_t kEntryDataSizes = 40;      // i32 [4]
constexpr std::size_t kEntryDataAddresses = 56;  // u32 [4]
constexpr std::size_t kEntryFlags = 72;
constexpr std::size_t kEntryKey = 96;
constexpr std::uint32_t kStateNormal = 0;
// The entry holds a piece of another entry's sparse data, not a response.
constexpr std::uint32_t kFlagChildEntry = 2;

// A rankings node: u64 last used, u64 last modified, u32 next, u32 previous,
// u32 the entry it ranks, i32 dirty, u32 self hash.
constexpr std::size_t kRankingsBytes = 36;
constexpr std::size_t kRankingsLastUsed = 0;
constexpr std::size_t kRankingsContents = 24;

// An address a chain has reached, and the bucket whose chain it is.
struct ChainLink {
    std::uint32_t bucket = 0;
    std::uint32_t address = 0;
};

// Chains are walked in batches of at most this many, a step of every chain at
// a time, each step in the order of the entries' places in their block file:
// reads then go forward through each file, and neighbouring entries share a
// windowed read, while memory stays this many links (256 KiB) whatever the
// cache's size. The more entries a batch holds, the closer together they lie
// and the fewer times a window is read again by a later batch.
constexpr std::size_t kBatchLinks = 32768;

// The place of an entry address in its block file (file number, first
// block), which orders the reads of a batch.
std::uint32_t PlaceKey(std::uint32_t address) { return address & 0x00FFFFFFu; }

// An entry read from its blocks, ready to visit.
struct ReadEntry {
    std::string id;
    WebCacheEntry entry;
    std::optional<BlockfilePlace> body;  // none for an empty body
    BlockfileAddress address;            // of the entry
    std::uint32_t rankings = 0;          // the address of its rankings node
    std::int64_t responseTime = 0;       // the last use when the node gives none
};

// One walk over a cache's chains: the block files stay open throughout, and
// an entry address is followed once at most, whichever chain reaches it.
class Walk {
public:
    // skips (when given) hears of the files that cannot be read and counts
    // the entries that chains name but that cannot be read.
    Walk(const BlockfileOpener& open, std::uint32_t tableLength, CacheSkips* skips = nullptr)
        : files_(open, skips), mask_(tableLength - 1), skips_(skips)
    {
    }

    // The blocks of the entry at address; empty when it is not an entry
    // address or its blocks cannot be read.
    std::span<const unsigned char> EntryBlocks(const BlockfileAddress& address)
    {
        if (address.kind != BlockfileKind::Block256)
            return {};
        const auto place = files_.Locate(address);
        if (!place || !place->file->ReadAt(place->offset, entry_.data(), place->capacity))
            return {};
        return std::span<const unsigned char>(entry_).first(place->capacity);
    }

    std::uint32_t BucketOf(std::span<const unsigned char> entry) const { return U32(entry, kEntryHash) & mask_; }

    // Follows the chain of bucket from first, handing each entry to onEntry
    // (which returns false to stop). The chain ends at an address that is
    // not a readable entry, that this walk has followed before, or whose
    // entry belongs to another bucket: a later chain may still reach it
    // from its own bucket. False when onEntry stopped the walk.
    template <typename OnEntry>
    bool Chain(std::uint32_t bucket, std::uint32_t first, const OnEntry& onEntry)
    {
        for (std::uint32_t next = first; next != 0;) {
            const auto address = DecodeBlockfileAddress(next);
            if (!address)
                return true;
            if (Seen(*address))
                return true;
            const auto entry = EntryBlocks(*address);
            if (entry.empty() || BucketOf(entry) != bucket)
                return true;
            MarkSeen(*address);
            next = U32(entry, kEntryNext);
            if (!onEntry(*address, entry))
                return false;
        }
        return true;
    }

    // Follows every chain in links (emptied) a step at a time, each step in
    // the order of the entries' places, visiting each entry as Chain does and
    // ending each chain where Chain would. False when the visit stopped the walk.
    bool Chains(std::vector<ChainLink>& links, const StoredEntryVisit& visit);

    // An entry in the normal state that holds a response (not another's sparse data).
    static bool IsResponse(std::span<const unsigned char> entry)
    {
        return U32(entry, kEntryState) == kStateNormal && (U32(entry, kEntryFlags) & kFlagChildEntry) == 0;
    }

    // The entry in entry's blocks when it is in the normal state and its
    // key and body can be read.
    std::optional<ReadEntry> Read(const BlockfileAddress& address, std::span<const unsigned char> entry)
    {
        if (!IsResponse(entry))
            return std::nullopt;
        const auto key = Key(entry);
        if (!key)
            return std::nullopt;
        const std::string_view url = AddressOfChromiumCacheKey(*key);
        if (url.empty())
            return std::nullopt;

        ReadEntry read;
        const std::uint32_t bodySize = U32(entry, kEntryDataSizes + 4);
        if (bodySize > 0x7FFFFFFFu)
            return std::nullopt;
        if (bodySize != 0) {
            read.body = LocateData(U32(entry, kEntryDataAddresses + 4), bodySize);
            if (!read.body)
                return std::nullopt;
            read.entry.bodyOffset = read.body->offset;
            read.entry.bodyLength = bodySize;
        }
        read.id = BlockfileEntryId(address.value);
        read.entry.address.assign(url);
        Response(entry, read.entry);
        read.address = address;
        read.rankings = U32(entry, kEntryRankings);
        read.responseTime = read.entry.lastUsedMicros;
        return read;
    }

    // The last use from the entry's rankings node, when the node names the
    // entry back; else the response time read with the entry.
    std::int64_t LastUsed(const ReadEntry& read)
    {
        const auto node = DecodeBlockfileAddress(read.rankings);
        if (!node || node->kind != BlockfileKind::Rankings || node->blockCount != 1)
            return read.responseTime;
        const auto place = files_.Locate(*node);
        std::array<unsigned char, kRankingsBytes> bytes{};
        if (!place || !place->file->ReadAt(place->offset, bytes.data(), bytes.size()) ||
            U32(bytes, kRankingsContents) != read.address.value)
            return read.responseTime;
        const std::int64_t lastUsed = ChromiumTimeToUnixMicros(static_cast<std::int64_t>(U64(bytes, kRankingsLastUsed)));
        return lastUsed != 0 ? lastUsed : read.responseTime;
    }

private:
    // An entry is known by its file and first block; one bit each, so that
    // what a walk remembers stays a few KiB per block file however many
    // entries the cache holds.
    static constexpr std::size_t kBlocksPerFile = 1u << 16;
    static constexpr std::size_t kWordBits = 64;

    bool Seen(const BlockfileAddress& address) const
    {
        const auto file = seen_.find(address.file);
        return file != seen_.end() &&
               (file->second[address.startBlock / kWordBits] >> (address.startBlock % kWordBits) & 1u) != 0;
    }

    void MarkSeen(const BlockfileAddress& address)
    {
        std::vector<std::uint64_t>& bits = seen_[address.file];
        if (bits.empty())
            bits.resize(kBlocksPerFile / kWordBits);
        bits[address.startBlock / kWordBits] |= std::uint64_t{1} << (address.startBlock % kWordBits);
    }

    // The bytes a stream or long key of size bytes lies in: a block or a
    // separate file that holds them all.
    std::optional<BlockfilePlace> LocateData(std::uint32_t value, std::uint64_t size)
    {
        const auto address = DecodeBlockfileAddress(value);
        if (!address || address->kind == BlockfileKind::Rankings)
            return std::nullopt;
        auto place = files_.Locate(*address);
        if (!place || place->capacity < size)
            return std::nullopt;
        return place;
    }

    // The key: inline after the fields when it fits the entry's blocks, else
    // at an address of its own.
    std::optional<std::string> Key(std::span<const unsigned char> entry)
    {
        const std::uint32_t length = U32(entry, kEntryKeyLength);
        if (length == 0 || length > MaxBlockfileKeyBytes)
            return std::nullopt;
        const std::uint32_t longKey = U32(entry, kEntryLongKey);
        if (longKey == 0) {
            if (length > entry.size() - kEntryKey)
                return std::nullopt;
            const auto inline_ = entry.subspan(kEntryKey, length);
            return std::string(inline_.begin(), inline_.end());
        }
        const auto place = LocateData(longKey, length);
        if (!place)
            return std::nullopt;
        std::string key(length, '\0');
        if (!place->file->ReadAt(place->offset, key.data(), key.size()))
            return std::nullopt;
        return key;
    }

    // What the response record (stream 0) says, into read.
    void Response(std::span<const unsigned char> entry, WebCacheEntry& read)
    {
        const std::uint32_t size = U32(entry, kEntryDataSizes);
        if (size == 0)
            return;
        const auto place = size <= MaxBlockfileStream0Bytes ? LocateData(U32(entry, kEntryDataAddresses), size)
                                                           : std::nullopt;
        std::vector<unsigned char> record(place ? size : 0);
        if (!place || !place->file->ReadAt(place->offset, record.data(), record.size())) {
            read.recordFault = ResponseRecordFault::Damaged;
            return;
        }
        TakeChromiumResponseRecord(record, read);
    }

    void CountDamaged()
    {
        if (skips_)
            ++skips_->damagedEntries;
    }

    BlockfileFiles files_;
    std::uint32_t mask_;
    CacheSkips* skips_;
    std::map<std::uint32_t, std::vector<std::uint64_t>> seen_;  // block file -> a bit per first block
    std::array<unsigned char, kEntryMaxBytes> entry_{};
};

bool Visit(Walk& walk, ReadEntry& read, const StoredEntryVisit& visit)
{
    const MemoryByteSource empty({});
    const ByteSource& body = read.body ? *read.body->file : empty;
    // Only a picture's last use is ever asked for: its rankings node is read then.
    StoredEntry stored{std::move(read.id), std::move(read.entry), body};
    stored.lastUsed = [&walk, &read] { return walk.LastUsed(read); };
    return visit(stored);
}

bool Walk::Chains(std::vector<ChainLink>& links, const StoredEntryVisit& visit)
{
    std::vector<ChainLink> next;  // few: most chains hold one entry
    while (!links.empty()) {
        std::sort(links.begin(), links.end(), [](const ChainLink& a, const ChainLink& b) {
            return PlaceKey(a.address) != PlaceKey(b.address) ? PlaceKey(a.address) < PlaceKey(b.address)
                                                              : a.bucket < b.bucket;
        });
        for (const ChainLink& link : links) {
            // An address that names no readable entry ends its chain: the
            // entries it would have led to are lost, and counted as one.
            const auto address = DecodeBlockfileAddress(link.address);
            if (!address) {
                CountDamaged();
                continue;
            }
            if (Seen(*address))
                continue;
            const auto entry = EntryBlocks(*address);
            if (entry.empty()) {
                CountDamaged();
                continue;
            }
            if (BucketOf(entry) != link.bucket)
                continue;
            MarkSeen(*address);
            if (const std::uint32_t following = U32(entry, kEntryNext); following != 0)
                next.push_back({link.bucket, following});
            auto read = Read(*address, entry);
            if (!read && IsResponse(entry))
                CountDamaged();
            if (read && !Visit(*this, *read, visit)) {
                links.clear();
                return false;
            }
        }
        links.swap(next);
        next.clear();
    }
    return true;
}

BlockfileOpener FolderOpener(const std::string& folder)
{
    // The folder is opened once, and each file found in it by name: a walk
    // opens every f_ file it reaches, and the whole path each time costs as
    // much as the read. Its size comes from the check that it is regular.
    auto folderFd = std::make_shared<const platform::UniqueFd>(platform::OpenFolder(folder));
    return [folderFd](const std::string& name) -> std::unique_ptr<ByteSource> {
        std::uint64_t size = 0;
        platform::UniqueFd fd = platform::OpenRegularFileAt(folderFd->get(), name.c_str(), nullptr, &size);
        if (!fd)
            return nullptr;
        return std::make_unique<FileByteSource>(std::move(fd), size);
    };
}

// The cache's index and the length of its table; none (with *why) when it
// cannot be opened or its header is not one this reader knows.
std::unique_ptr<ByteSource> OpenIndex(const BlockfileOpener& open, std::uint32_t& length, std::string* why)
{
    std::unique_ptr<ByteSource> index = open("index");
    if (!index) {
        Refuse(why, "no index file could be opened");
        return nullptr;
    }
    length = BlockfileTableLength(*index, why);
    if (length == 0)
        return nullptr;
    return index;
}

} // namespace

bool ForEachBlockfileEntryIn(const BlockfileOpener& open, const StoredEntryVisit& visit, std::string* why,
                             CacheSkips* skips)
{
    std::uint32_t length = 0;
    const std::unique_ptr<ByteSource> index = OpenIndex(open, length, why);
    if (!index)
        return false;
    Walk walk(open, length, skips);
    std::vector<ChainLink> batch;
    batch.reserve(kBatchLinks);
    std::vector<unsigned char> chunk(std::min<std::size_t>(length, kTableChunk) * 4);
    for (std::uint64_t start = 0; start < length; start += kTableChunk) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kTableChunk, length - start));
        if (!index->ReadAt(kIndexHeaderBytes + start * 4, chunk.data(), count * 4)) {
            // The chains already taken from the table are still walked.
            walk.Chains(batch, visit);
            if (skips)
                skips->AddFile("index", "could not be read to its end");
            return Refuse(why, "the index could not be read to its end");
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (const std::uint32_t first = U32(chunk, 4 * i); first != 0)
                batch.push_back({static_cast<std::uint32_t>(start + i), first});
        }
        if (batch.size() + kTableChunk > kBatchLinks || start + kTableChunk >= length) {
            if (!walk.Chains(batch, visit))
                return true;
        }
    }
    return true;
}

bool WithBlockfileEntryIn(const BlockfileOpener& open, const std::string& id, const StoredEntryVisit& visit,
                          std::string* why)
{
    const auto value = BlockfileAddressOfId(id);
    const auto address = value ? DecodeBlockfileAddress(*value) : std::nullopt;
    if (!address || address->kind != BlockfileKind::Block256)
        return Refuse(why, "\"" + id + "\" is not the id of a blockfile cache entry");
    std::uint32_t length = 0;
    const std::unique_ptr<ByteSource> index = OpenIndex(open, length, why);
    if (!index)
        return false;

    // The entry's hash names the one chain that may reach it.
    Walk walk(open, length);
    const auto entry = walk.EntryBlocks(*address);
    if (entry.empty())
        return Refuse(why, "entry " + id + " is not in the cache");
    const std::uint32_t bucket = walk.BucketOf(entry);
    std::array<unsigned char, 4> first{};
    if (!index->ReadAt(kIndexHeaderBytes + std::uint64_t{bucket} * 4, first.data(), first.size()))
        return Refuse(why, "the index could not be read");

    bool found = false;
    bool visited = false;
    walk.Chain(bucket, U32(first, 0), [&](const BlockfileAddress& reached, std::span<const unsigned char> blocks) {
        if (reached.value != *value)
            return true;
        found = true;
        if (auto read = walk.Read(reached, blocks)) {
            visited = true;
            Visit(walk, *read, visit);
        }
        return false;
    });
    if (!found)
        return Refuse(why, "entry " + id + " is no longer in the cache");
    if (!visited)
        return Refuse(why, "entry " + id + " is being removed or cannot be read");
    return true;
}

bool ForEachBlockfileEntry(const std::string& cacheFolder, const StoredEntryVisit& visit, std::string* why,
                           CacheSkips* skips)
{
    return ForEachBlockfileEntryIn(FolderOpener(cacheFolder), visit, why, skips);
}

bool WithBlockfileEntry(const std::string& cacheFolder, const std::string& id, const StoredEntryVisit& visit,
                        std::string* why)
{
    return WithBlockfileEntryIn(FolderOpener(cacheFolder), id, visit, why);
}
