#pragma once
// The files of one Chromium blockfile cache during one walk: each block file
// `data_N` is opened and its header checked once and kept open for every
// entry that needs it; a separate file `f_xxxxxx` is opened for each use.
// Every address is checked against the file it names before a byte of it is
// read.

#include "BlockfileAddress.h"
#include "ByteSource.h"
#include "CacheSkips.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Opens one file of a cache by name ("index", "data_1", "f_00002a"): null
// when it is missing or cannot be opened. The folder reader opens files in
// the folder; the fuzzer hands out memory.
using BlockfileOpener = std::function<std::unique_ptr<ByteSource>(const std::string& name)>;

// Where an address's bytes lie.
struct BlockfilePlace {
    const ByteSource* file = nullptr;  // valid while the BlockfileFiles and this place live
    std::uint64_t offset = 0;          // of the first byte
    std::uint64_t capacity = 0;        // the bytes the address spans, all within the file
    std::unique_ptr<ByteSource> owned; // a separate file, opened for this place
};

class BlockfileFiles {
public:
    // skips (when given) is told of each file that an address names and that
    // cannot be read: missing, or not a block file of this cache.
    explicit BlockfileFiles(const BlockfileOpener& open, CacheSkips* skips = nullptr) : open_(open), skips_(skips) {}

    // The bytes address spans: no value when its file is missing, is not a
    // block file of the address's kind (magic, version, number and block
    // size in its header), or does not hold all its blocks.
    std::optional<BlockfilePlace> Locate(const BlockfileAddress& address);

private:
    struct BlockFile {
        std::unique_ptr<ByteSource> source;  // null when missing or its header is wrong
        std::uint32_t blockSize = 0;
        std::uint64_t blocks = 0;
    };
    const BlockFile& Open(std::uint32_t number);

    void Unreadable(const std::string& name, const char* reason)
    {
        if (skips_)
            skips_->AddFile(name, reason);
    }

    const BlockfileOpener& open_;
    CacheSkips* skips_;
    std::map<std::uint32_t, BlockFile> blockFiles_;
};
