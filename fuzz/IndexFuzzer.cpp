// libFuzzer entry for the cache index reader: any bytes, as an index.dat.
//
// A real index keeps its allocation bitmap between the header (0x250 bytes)
// and the first block (0x4000); the reader never looks at it. Each input is
// read twice: as it is, and with those 0x3DB0 bytes put back as zeros, so that
// mutations land on fields the reader uses. The seeds (fuzz/seeds/index/,
// written by fuzz_index_seeds) are in that compact form.

#include "UrlCacheIndex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 0x250;
constexpr std::size_t kBlocksStart = 0x4000;

// The index file that a compact input stands for: its first kHeaderBytes,
// zeros up to kBlocksStart, then the rest.
std::vector<unsigned char> Expand(std::span<const unsigned char> compact)
{
    std::vector<unsigned char> bytes(kBlocksStart + (compact.size() - kHeaderBytes), 0);
    std::copy(compact.begin(), compact.begin() + kHeaderBytes, bytes.begin());
    std::copy(compact.begin() + kHeaderBytes, compact.end(), bytes.begin() + kBlocksStart);
    return bytes;
}

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What every index must satisfy, whatever its bytes.
void Check(std::span<const unsigned char> bytes)
{
    const UrlCacheIndex index = UrlCacheIndex::Parse(bytes);
    const auto& entries = index.Entries();
    // Entries never share a block, and each holds one at least.
    if (entries.size() > bytes.size() / 0x80)
        std::abort();
    if (index.State() != UrlCacheIndexState::Read && !entries.empty())
        std::abort();
    for (const UrlCacheEntry& entry : entries) {
        if (entry.address.empty())
            std::abort();
        for (char c : entry.address + entry.contentType) {
            if (c < 0x20 || c > 0x7E)
                std::abort();
        }
        if (!entry.folder.empty() && entry.folder.size() != 8)
            std::abort();
        for (char c : entry.folder) {
            if (!IsAsciiAlnum(c))
                std::abort();
        }
        if (entry.fileName.find('/') != std::string::npos || entry.fileName.find('\0') != std::string::npos)
            std::abort();
        if (!entry.folder.empty() && !entry.fileName.empty()) {
            const UrlCacheEntry* found = index.Find(entry.folder, entry.fileName);
            if (found == nullptr || found->fileName != entry.fileName)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> input(data, size);
    Check(input);
    if (size > kHeaderBytes)
        Check(Expand(input));
    return 0;
}
