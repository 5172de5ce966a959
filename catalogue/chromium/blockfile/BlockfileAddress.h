#pragma once
// A cache address of Chromium's blockfile cache (u32): bit 31 set when in
// use; bits 28-30 the kind of file; for a separate file `f_%06x`, its number
// in the low 28 bits; for a block file `data_N`, bits 26-27 zero, bits 24-25
// the block count less one, bits 16-23 N and bits 0-15 the first block.

#include <cstdint>
#include <optional>
#include <string>

// Every block file starts with a header of this size; block b of a file of
// blocks of size s starts at kBlockfileHeaderBytes + b * s.
inline constexpr std::uint64_t kBlockfileHeaderBytes = 8192;

enum class BlockfileKind : std::uint8_t {
    SeparateFile = 0,  // f_%06x, the whole file
    Rankings = 1,      // 36-byte blocks (data_0 in a fresh cache)
    Block256 = 2,      // entries, small streams and keys (data_1)
    Block1K = 3,       // data_2
    Block4K = 4,       // data_3
};

struct BlockfileAddress {
    std::uint32_t value = 0;
    BlockfileKind kind = BlockfileKind::SeparateFile;
    std::uint32_t file = 0;        // N of data_N, or the number of an f_ file
    std::uint32_t startBlock = 0;  // block files only
    std::uint32_t blockCount = 0;  // 1 to 4 for block files, 0 for a separate file

    bool InBlockFile() const { return kind != BlockfileKind::SeparateFile; }
    // 36, 256, 1024 or 4096; 0 for a separate file.
    std::uint32_t BlockSize() const;
    // "data_1", "f_00002a".
    std::string FileName() const;
};

// The address in value: no value when it is not in use, a block address has
// a reserved bit set, or the kind is one that never holds data (5 to 7).
std::optional<BlockfileAddress> DecodeBlockfileAddress(std::uint32_t value);

// The block size of a kind of block file; 0 for SeparateFile.
std::uint32_t BlockSizeOf(BlockfileKind kind);
