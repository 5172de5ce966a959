/*
 * Builds Chromium blockfile cache files in memory, with the option to damage them afterwards, and
 * writes them to a folder. BuildCache feeds each entry's long key, response record and body to a
 * Builder, which appends them to the data_N block files or gives them numbered f_ files and
 * returns an address for each. It then writes the entry block into data_1 and a rankings node into
 * data_0, links the two, and chains the entry into its hash bucket. Builder::Finish adds a header
 * and allocation bitmap to each block file and writes the index with the bucket table. Apply
 * rewrites fields of the built files using the Placed addresses that BuildCache returned.
 */
#include "BlockfileCacheFixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

namespace blockfilefixture {
namespace {

namespace sc = simplecachefixture;
using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kBlockVersion = 0x20000;
constexpr std::uint32_t kInUse = 0x80000000u;
// data_0 to data_3; the kind of data_N's addresses is N + 1.
constexpr std::array<std::size_t, 4> kBlockSizes = {36, 256, 1024, 4096};
constexpr std::size_t kBlockFiles = kBlockSizes.size();
constexpr std::size_t kEntryBlock = 256;
// This is 1024 - 96 - 1 = 927, so the key and its NUL fill four entry blocks exactly, starting at
// EntryKey.
constexpr std::size_t kLongestInlineKey = 4 * kEntryBlock - EntryKey - 1;  // and its NUL
// Four 4 KiB blocks is the most one address covers here; Store moves larger data into an f_ file.
constexpr std::size_t kLargestBlockData = 4 * 4096;
// Offset in a rankings node where the address of the entry it ranks is written.
constexpr std::size_t kRankingsContents = 24;
// The allocation bitmap in a block file header has one bit per block; bit b of byte b / 8 is set
// when block b is in use.
constexpr std::size_t kAllocationMap = 80;

std::uint32_t U32Of(std::size_t n)
{
    return static_cast<std::uint32_t>(n);
}

// Bits 28 to 30 hold the file index plus one for block addresses; f_ addresses built by Store
// leave them zero.
bool IsBlockAddress(std::uint32_t address)
{
    return (address & 0x70000000u) != 0;
}

std::size_t FileIndexOf(std::uint32_t address)
{
    return (address >> 16) & 0xFFu;
}

std::uint32_t StartBlockOf(std::uint32_t address)
{
    return address & 0xFFFFu;
}

// Places streams, keys, entries and rankings nodes into block files and f_ files.
class Builder {
public:
    // count blocks of data_file holding bytes (zero-filled past them).
    std::uint32_t Blocks(std::size_t file, std::size_t count, const Bytes& bytes)
    {
        // Each block file's blocks are kept without the file header, which Finish adds later, so
        // new blocks always go after the ones already used.
        Bytes& data = data_[file];
        const std::size_t start = data.size() / kBlockSizes[file];
        data.resize(data.size() + count * kBlockSizes[file], 0);
        std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(start * kBlockSizes[file]));
        // For example, file 1, count 2 and start 3 give 0x80000000 | 0x20000000 | 0x01000000 |
        // 0x00010000 | 3 = 0xA1010003. The count field only works because Store never asks for
        // more than four blocks.
        return kInUse | U32Of(file + 1) << 28 | U32Of(count - 1) << 24 | U32Of(file) << 16 | U32Of(start);
    }

    // A stream or a long key, where Chromium would put one of its size.
    std::uint32_t Store(const Bytes& bytes, Storage storage)
    {
        const std::size_t size = bytes.size();
        // f_ files are numbered from 1 in the order they are stored: the first address is
        // 0x80000001, which FileNameOf turns into "f_000001".
        if (storage == Storage::SeparateFile || size > kLargestBlockData) {
            const std::uint32_t address = kInUse | nextSeparate_++;
            separate_[FileNameOf(address)] = bytes;
            return address;
        }
        // For example, 1000 bytes go into file 1 as ceil(1000 / 256) = 4 blocks, and 16384 bytes
        // go into file 3 as 4 blocks. Empty data still takes one block.
        const std::size_t file = size < 1024 ? 1 : size < 4096 ? 2 : 3;
        return Blocks(file, std::max<std::size_t>(1, (size + kBlockSizes[file] - 1) / kBlockSizes[file]), bytes);
    }

    // OffsetOf counts the 8192-byte file header, but data_ does not hold it, so the header is
    // subtracted. The pointer stays valid only until the next Blocks call on that file resizes its
    // vector.
    unsigned char* At(std::uint32_t address) { return data_[FileIndexOf(address)].data() + OffsetOf(address) - BlockHeaderBytes; }

    Files Finish(const Cache& cache, const std::vector<std::uint32_t>& table)
    {
        // The f_ files are moved out, so Finish is meant to be called once, after every entry is
        // placed.
        Files files = std::move(separate_);
        for (std::size_t n = 0; n < kBlockFiles; ++n) {
            const std::size_t blocks = data_[n].size() / kBlockSizes[n];
            Bytes file(BlockHeaderBytes, 0);
            sc::PutU32(file, 0, BlockMagic);
            sc::PutU32(file, 4, kBlockVersion);
            sc::PutU32(file, 8, U32Of(n));  // this file (i16), next file (i16) 0
            sc::PutU32(file, 12, U32Of(kBlockSizes[n]));
            sc::PutU32(file, 16, U32Of(blocks));  // blocks in use
            // The blocks in use and the room for blocks are the same, so each block file ends
            // exactly at its last block.
            sc::PutU32(file, 20, U32Of(blocks));  // blocks the file has room for
            for (std::size_t b = 0; b < blocks; ++b)
                file[kAllocationMap + b / 8] |= static_cast<unsigned char>(1u << (b % 8));
            file.insert(file.end(), data_[n].begin(), data_[n].end());
            files["data_" + std::to_string(n)] = std::move(file);
        }

        Bytes index(IndexHeaderBytes + table.size() * 4, 0);
        sc::PutU32(index, 0, IndexMagic);
        sc::PutU32(index, 4, cache.version);
        sc::PutU32(index, 8, U32Of(cache.entries.size()));
        std::uint64_t bytes = 0;
        for (const Entry& entry : cache.entries)
            bytes += entry.body.size();
        // Versions before 3.0 store the total body bytes as 32 bits at offset 12. Later versions
        // store them as 64 bits at offset 48.
        if (cache.version < Version3_0)
            sc::PutU32(index, 12, static_cast<std::uint32_t>(bytes));
        else
            sc::PutU64(index, 48, bytes);
        sc::PutU32(index, 16, U32Of(kBlockFiles - 1));  // the last block file
        sc::PutU32(index, 20, 1);                        // this run's id
        sc::PutU32(index, 28, U32Of(table.size()));
        // The fixed time makes the same Cache always give the same bytes.
        sc::PutU64(index, 40, static_cast<std::uint64_t>(sc::ChromiumTime(1'797'129'000)));
        // Bucket heads follow the header, one little u32 per bucket; a zero means an empty bucket.
        for (std::size_t i = 0; i < table.size(); ++i)
            sc::PutU32(index, IndexHeaderBytes + 4 * i, table[i]);
        files["index"] = std::move(index);
        return files;
    }

private:
    std::array<Bytes, kBlockFiles> data_;  // the blocks after each header
    Files separate_;
    std::uint32_t nextSeparate_ = 1;
};

// Chromium's block count for an entry whose key is inline: the key and its NUL fit.
std::size_t EntryBlocksFor(std::size_t keyLength)
{
    // With EntryKey 96, the first block holds 160 bytes of key. A 159-byte key plus its NUL takes
    // 1 block, a 160-byte key takes (0 / 256) + 2 = 2, and a 927-byte key takes 767 / 256 + 2 = 4.
    // Longer keys are stored apart, so the entry needs 1 block.
    const std::size_t firstBlockKey = kEntryBlock - EntryKey;
    if (keyLength < firstBlockKey || keyLength > kLongestInlineKey)
        return 1;
    return (keyLength - firstBlockKey) / kEntryBlock + 2;
}

void PutAt(unsigned char* at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

Files BuildCache(const Cache& cache, std::vector<Placed>* placed)
{
    Builder builder;
    std::vector<std::uint32_t> table(cache.tableLength, 0);
    std::vector<std::uint32_t> tails(cache.tableLength, 0);
    std::vector<Placed> where;
    for (const Entry& entry : cache.entries) {
        Placed place;
        const std::uint32_t hash = HashOfKey(entry.key);
        // The mask only names a valid bucket when tableLength is a power of two.
        place.bucket = hash & (cache.tableLength - 1);
        const bool longKey = entry.key.size() > kLongestInlineKey;
        if (longKey) {
            Bytes key(entry.key.begin(), entry.key.end());
            key.push_back(0);
            // A long key is stored with its NUL at an address of its own, and the entry holds only
            // that address.
            place.longKey = builder.Store(key, Storage::Auto);
        }
        const Bytes record = sc::ResponseRecord(entry.response);
        place.stream0 = builder.Store(record, Storage::Auto);
        // An empty body is not stored: its address and size stay 0.
        if (!entry.body.empty())
            place.body = builder.Store(entry.body, entry.bodyStorage);

        const std::size_t blocks = longKey ? 1 : EntryBlocksFor(entry.key.size());
        Bytes store(blocks * kEntryBlock, 0);
        sc::PutU32(store, EntryHash, hash);
        sc::PutU32(store, 12, 1);  // reuse count
        sc::PutU32(store, EntryState, entry.state);
        sc::PutU64(store, 24, static_cast<std::uint64_t>(entry.response.requestTime));  // creation
        sc::PutU32(store, EntryKeyLength, U32Of(entry.key.size()));
        sc::PutU32(store, EntryLongKey, place.longKey);
        sc::PutU32(store, EntryDataSizes, U32Of(record.size()));
        sc::PutU32(store, EntryDataSizes + 4, U32Of(entry.body.size()));
        sc::PutU32(store, EntryDataAddresses, place.stream0);
        sc::PutU32(store, EntryDataAddresses + 4, place.body);
        sc::PutU32(store, EntryFlags, entry.flags);
        if (!longKey)
            std::copy(entry.key.begin(), entry.key.end(), store.begin() + EntryKey);
        // Entry blocks always go into data_1, the 256-byte block file.
        place.address = builder.Blocks(1, blocks, store);

        Bytes node(kBlockSizes[0], 0);
        sc::PutU64(node, 0, static_cast<std::uint64_t>(entry.lastUsed));
        sc::PutU64(node, 8, static_cast<std::uint64_t>(entry.lastUsed));  // last modified
        sc::PutU32(node, kRankingsContents, place.address);
        place.rankings = builder.Blocks(0, 1, node);
        // The node points to the entry and the entry to the node. The entry's rankings field can
        // only be written after the node exists, so it is patched in place.
        PutAt(builder.At(place.address) + EntryRankings, place.rankings);

        // tails holds each bucket's last entry. The first entry in a bucket goes into the index
        // table, and each later one is linked from the previous entry's next field, so chains keep
        // the given order.
        if (tails[place.bucket] == 0)
            table[place.bucket] = place.address;
        else
            PutAt(builder.At(tails[place.bucket]) + EntryNext, place.address);
        tails[place.bucket] = place.address;
        where.push_back(place);
    }
    Files files = builder.Finish(cache, table);
    if (placed)
        *placed = std::move(where);
    return files;
}

void Apply(Damage damage, Files& files, const std::vector<Placed>& placed, std::size_t entry)
{
    const Placed& place = placed.at(entry);
    Bytes& data1 = files.at(FileNameOf(place.address));
    const std::size_t at = OffsetOf(place.address);
    switch (damage) {
    // The first earlier-or-equal entry in the bucket is the chain head, because BuildCache chains
    // entries in order. For the head itself, next points back to its own address.
    case Damage::ChainLoop: {
        std::uint32_t first = place.address;
        for (const Placed& other : placed) {
            if (other.bucket == place.bucket) {
                first = other.address;
                break;
            }
        }
        sc::PutU32(data1, at + EntryNext, first);
        break;
    }
    case Damage::LeftOutOfChain: {
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        // before ends as the nearest earlier entry in the bucket, and after as the nearest later
        // one; 0 means there is none.
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (placed[i].bucket != place.bucket)
                continue;
            if (i < entry)
                before = placed[i].address;
            else if (i > entry && after == 0)
                after = placed[i].address;
        }
        // When the entry is the chain head, the index slot of its bucket is rewritten instead of a
        // previous entry's next field.
        if (before == 0)
            sc::PutU32(files.at("index"), IndexHeaderBytes + 4 * place.bucket, after);
        else
            sc::PutU32(files.at(FileNameOf(before)), OffsetOf(before) + EntryNext, after);
        break;
    }
    case Damage::BodyPastEnd: {
        // For an f_ body, the recorded size is set to the file's length plus one.
        if (!IsBlockAddress(place.body)) {
            sc::PutU32(data1, at + EntryDataSizes + 4, U32Of(files.at(FileNameOf(place.body)).size() + 1));
            break;
        }
        const std::size_t file = FileIndexOf(place.body);
        const std::size_t blocks = (files.at(FileNameOf(place.body)).size() - BlockHeaderBytes) / kBlockSizes[file];
        // The upper 16 bits of the address (in-use flag, kind, count and file) are kept, and the
        // start block becomes the file's block count. For example, with 5 blocks the start becomes
        // 5, one block past the end.
        sc::PutU32(data1, at + EntryDataAddresses + 4, (place.body & 0xFFFF0000u) | U32Of(blocks));
        break;
    }
    case Damage::BodyFileMissing:
        // For a block body, this removes the whole data_N file, including any other entries' data
        // stored in it.
        files.erase(FileNameOf(place.body));
        break;
    case Damage::KeyLongerThanBlocks: {
        // The block count is read back from the address's count bits. With 1 block, the length
        // becomes 256 - 96 + 1 = 161.
        const std::size_t blocks = ((place.address >> 24) & 3u) + 1;
        sc::PutU32(data1, at + EntryKeyLength, U32Of(blocks * kEntryBlock - EntryKey + 1));
        sc::PutU32(data1, at + EntryLongKey, 0);
        break;
    }
    case Damage::Doomed:
        sc::PutU32(data1, at + EntryState, StateDoomed);
        break;
    case Damage::Data1Truncated:
        // data_1 is cut to the first 128 bytes of the entry's block.
        data1.resize(at + kEntryBlock / 2);
        break;
    }
}

std::string FileNameOf(std::uint32_t address)
{
    char name[16];
    if (IsBlockAddress(address))
        std::snprintf(name, sizeof name, "data_%u", static_cast<unsigned>(FileIndexOf(address)));
    else
        std::snprintf(name, sizeof name, "f_%06x", static_cast<unsigned>(address & 0x0FFFFFFFu));
    return name;
}

// f_ files have no header, so their bytes start at 0.
std::size_t OffsetOf(std::uint32_t address)
{
    if (!IsBlockAddress(address))
        return 0;
    return BlockHeaderBytes + StartBlockOf(address) * kBlockSizes[FileIndexOf(address)];
}

std::uint32_t HashOfKey(const std::string& key)
{
    std::uint32_t hash = 0x811C9DC5u;  // FNV-1a
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

// Stops at the first file that fails to write; any files already written stay in the folder.
bool WriteCache(const std::string& folder, const Files& files)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    for (const auto& [name, bytes] : files) {
        if (!sc::WriteFile(folder + "/" + name, bytes))
            return false;
    }
    return true;
}

} // namespace blockfilefixture
