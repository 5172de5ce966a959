#include "BlockfileCache.h"

#include "BlockfileEntry.h"
#include "BlockfileIndex.h"
#include "FolderStream.h"
#include "ByteOrder.h"
#include "Refusal.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kIndexHeaderBytes = kBlockfileIndexHeaderBytes;
// The table is read this many addresses at a time.
constexpr std::size_t kTableChunk = 4096;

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

// One walk over a cache's chains: the block files stay open throughout, and
// an entry address is followed once at most, whichever chain reaches it.
class Walk {
public:
    // skips (when given) hears of the files that cannot be read and counts
    // the entries that chains name but that cannot be read.
    Walk(const BlockfileOpener& open, std::uint32_t tableLength, CacheSkips* skips = nullptr)
        : files_(open, skips), entries_(files_), mask_(tableLength - 1), skips_(skips)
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

    std::uint32_t BucketOf(std::span<const unsigned char> entry) const
    {
        return platform::Le32(entry, kBlockfileEntryHash) & mask_;
    }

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
            next = platform::Le32(entry, kBlockfileEntryNext);
            if (!onEntry(*address, entry))
                return false;
        }
        return true;
    }

    // Follows every chain in links (emptied) a step at a time, each step in
    // the order of the entries' places, visiting each entry as Chain does and
    // ending each chain where Chain would. False when the visit stopped the walk.
    bool Chains(std::vector<ChainLink>& links, const EmbeddedEntryVisit& visit);

    std::optional<BlockfileReadEntry> Read(const BlockfileAddress& address, std::span<const unsigned char> entry)
    {
        return entries_.Read(address, entry);
    }
    std::int64_t LastUsed(const BlockfileReadEntry& read) { return entries_.LastUsed(read); }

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

    void CountDamaged()
    {
        if (skips_)
            ++skips_->damagedEntries;
    }

    BlockfileFiles files_;
    BlockfileEntryReader entries_;  // reads through files_
    std::uint32_t mask_;
    CacheSkips* skips_;
    std::map<std::uint32_t, std::vector<std::uint64_t>> seen_;  // block file -> a bit per first block
    std::array<unsigned char, kBlockfileEntryMaxBytes> entry_{};
};

bool Visit(Walk& walk, BlockfileReadEntry& read, const EmbeddedEntryVisit& visit)
{
    const MemoryByteSource empty({});
    const ByteSource& body = read.body ? *read.body->file : empty;
    // Only a picture's last use is ever asked for: its rankings node is read then.
    EmbeddedEntry stored{std::move(read.id), std::move(read.entry), body};
    stored.lastUsed = [&walk, &read] { return walk.LastUsed(read); };
    return visit(stored);
}

bool Walk::Chains(std::vector<ChainLink>& links, const EmbeddedEntryVisit& visit)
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
            if (const std::uint32_t following = platform::Le32(entry, kBlockfileEntryNext); following != 0)
                next.push_back({link.bucket, following});
            auto read = Read(*address, entry);
            if (!read && BlockfileEntryReader::IsResponse(entry))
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

bool ForEachBlockfileEntryIn(const BlockfileOpener& open, const EmbeddedEntryVisit& visit, std::string* why,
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
            if (const std::uint32_t first = platform::Le32(chunk, 4 * i); first != 0)
                batch.push_back({static_cast<std::uint32_t>(start + i), first});
        }
        if (batch.size() + kTableChunk > kBatchLinks || start + kTableChunk >= length) {
            if (!walk.Chains(batch, visit))
                return true;
        }
    }
    return true;
}

bool WithBlockfileEntryIn(const BlockfileOpener& open, const std::string& id, const EmbeddedEntryVisit& visit,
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
    walk.Chain(bucket, platform::Le32(first, 0), [&](const BlockfileAddress& reached, std::span<const unsigned char> blocks) {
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

bool ForEachBlockfileEntry(const std::string& cacheFolder, const EmbeddedEntryVisit& visit, std::string* why,
                           CacheSkips* skips)
{
    return ForEachBlockfileEntryIn(FolderOpener(cacheFolder), visit, why, skips);
}

bool WithBlockfileEntry(const std::string& cacheFolder, const std::string& id, const EmbeddedEntryVisit& visit,
                        std::string* why)
{
    return WithBlockfileEntryIn(FolderOpener(cacheFolder), id, visit, why);
}
