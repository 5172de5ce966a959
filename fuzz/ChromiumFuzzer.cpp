// libFuzzer entry for the Chromium Simple Cache readers: any bytes, read as a
// `_0` entry file, as a response record (stream 0) and as the index. The
// seeds (fuzz/seeds/chromium/, written by fuzz_chromium_seeds) hold one of
// each kind.

#include "ByteSource.h"
#include "ChromiumResponseInfo.h"
#include "SimpleCacheEntry.h"
#include "SimpleCacheIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

bool IsLowerCase(const std::string& text)
{
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            return false;
    }
    return true;
}

// What every answer must satisfy, whatever the bytes.
void CheckEntry(std::span<const unsigned char> input)
{
    const MemoryByteSource file(input);
    std::string why;
    const auto entry = ReadSimpleCacheEntry(file, &why);
    if (!entry) {
        if (why.empty())
            std::abort();
        return;
    }
    // The smallest entry has a 20-byte header and two 20-byte end records.
    if (entry->address.empty() || entry->bodyOffset < 20 || entry->bodyLength > input.size() ||
        entry->bodyOffset > input.size() - entry->bodyLength || input.size() - entry->bodyLength < 60)
        std::abort();
    if (entry->status < 0 || entry->status > 999 || !IsLowerCase(entry->contentEncoding))
        std::abort();
}

void CheckResponseInfo(std::span<const unsigned char> input)
{
    const auto info = ParseChromiumResponseInfo(input);
    if (info && (info->head.status <= 0 || info->head.status > 999 || !IsLowerCase(info->head.contentEncoding)))
        std::abort();
}

void CheckIndex(std::span<const unsigned char> input)
{
    // Each entry takes 24 bytes of the file.
    const auto lastUsed = ParseSimpleCacheIndex(input);
    if (lastUsed.size() > input.size() / 24)
        std::abort();
    for (const auto& [hash, micros] : lastUsed) {
        if (micros == 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> input(data, size);
    CheckEntry(input);
    CheckResponseInfo(input);
    CheckIndex(input);
    return 0;
}
