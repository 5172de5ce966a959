#include "BlockfileFiles.h"

#include "ByteOrder.h"
#include "WindowedByteSource.h"

#include <array>

namespace {

constexpr std::uint32_t kBlockMagic = 0xC104CAC3u;
constexpr std::uint32_t kBlockVersion2 = 0x20000;
constexpr std::uint32_t kBlockVersion3 = 0x30000;

// Header fields: u32 magic, u32 version, i16 this file, i16 next file, i32 block size.
constexpr std::size_t kHeaderVersion = 4;
constexpr std::size_t kHeaderThisFile = 8;
constexpr std::size_t kHeaderBlockSize = 12;
constexpr std::size_t kHeaderRead = 16;

bool IsBlockSize(std::uint32_t size)
{
    return size == 36 || size == 256 || size == 1024 || size == 4096;
}

// The windows a block file is read in. Entries, records, rankings nodes and
// bodies of up to 4 KiB lie close enough together that a window serves
// several; bodies in 4 KiB blocks lie too far apart to pay for the bytes a
// window copies.
std::size_t WindowBytesFor(std::uint32_t blockSize)
{
    return blockSize <= 1024 ? 32 * 1024 : 0;
}

} // namespace

const BlockfileFiles::BlockFile& BlockfileFiles::Open(std::uint32_t number)
{
    if (const auto found = blockFiles_.find(number); found != blockFiles_.end())
        return found->second;
    BlockFile& file = blockFiles_[number];
    const std::string name = "data_" + std::to_string(number);
    std::unique_ptr<ByteSource> source = open_(name);
    std::array<unsigned char, kHeaderRead> header{};
    if (!source) {
        Unreadable(name, "missing, or not a regular file that can be opened");
        return file;
    }
    if (source->Size() < kBlockfileHeaderBytes || !source->ReadAt(0, header.data(), header.size())) {
        Unreadable(name, "shorter than a block file's header, or cannot be read");
        return file;
    }
    const std::uint32_t version = platform::Le32(header, kHeaderVersion);
    const std::uint32_t thisFile = platform::Le32(header, kHeaderThisFile) & 0xFFFFu;
    const std::uint32_t blockSize = platform::Le32(header, kHeaderBlockSize);
    if (platform::Le32(header, 0) != kBlockMagic || (version != kBlockVersion2 && version != kBlockVersion3) ||
        thisFile != number || !IsBlockSize(blockSize)) {
        Unreadable(name, "its header is not that of a block file of this cache (damaged)");
        return file;
    }
    file.blockSize = blockSize;
    // A file cut short (a browser killed while it grew the file) still holds
    // the blocks before the cut.
    file.blocks = (source->Size() - kBlockfileHeaderBytes) / blockSize;
    // Entries, keys, response records and small bodies share the 256-byte
    // block file, and what one entry needs mostly lies within a few KiB; the
    // walk goes forward through it, through the rankings nodes and through
    // the bodies in 1 KiB blocks, so that one window serves many reads.
    if (const std::size_t window = WindowBytesFor(blockSize); window != 0)
        source = std::make_unique<WindowedByteSource>(std::move(source), window);
    file.source = std::move(source);
    return file;
}

std::optional<BlockfilePlace> BlockfileFiles::Locate(const BlockfileAddress& address)
{
    BlockfilePlace place;
    if (!address.InBlockFile()) {
        place.owned = open_(address.FileName());
        if (!place.owned) {
            Unreadable(address.FileName(), "missing, or not a regular file that can be opened");
            return std::nullopt;
        }
        place.file = place.owned.get();
        place.capacity = place.owned->Size();
        return place;
    }
    const BlockFile& file = Open(address.file);
    if (!file.source || file.blockSize != address.BlockSize() ||
        std::uint64_t{address.startBlock} + address.blockCount > file.blocks)
        return std::nullopt;
    place.file = file.source.get();
    place.offset = kBlockfileHeaderBytes + std::uint64_t{address.startBlock} * file.blockSize;
    place.capacity = std::uint64_t{address.blockCount} * file.blockSize;
    return place;
}
