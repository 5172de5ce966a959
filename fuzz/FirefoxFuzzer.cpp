// libFuzzer entry for the Firefox cache2 entry reader: any bytes, as an
// entry file. Besides the sanitizers' checks, it holds the reader to its
// promises: a value's body lies within the file, before the metadata, and
// its address is not empty; a refusal says why; the file is read at most
// twice (its size, then its metadata), never in the body and never more
// than the cap.

#include "FirefoxCacheEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

class RecordingSource final : public ByteSource {
public:
    explicit RecordingSource(std::span<const unsigned char> bytes) : inner_(bytes) {}
    std::uint64_t Size() const override { return inner_.Size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        reads.emplace_back(offset, n);
        return inner_.ReadAt(offset, buffer, n);
    }
    mutable std::vector<std::pair<std::uint64_t, std::size_t>> reads;

private:
    MemoryByteSource inner_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RecordingSource file(std::span<const unsigned char>(data, size));
    std::string why;
    const auto entry = ReadFirefoxEntry(file, &why);
    if (file.reads.size() > 2)
        std::abort();
    for (const auto& [offset, length] : file.reads) {
        if (length > MaxFirefoxMetadataBytes || !file.Holds(offset, length))
            std::abort();
    }
    if (!entry) {
        if (why.empty())
            std::abort();
        return 0;
    }
    // The metadata was read, from the body's stored end to the size.
    if (file.reads.size() != 2 || file.reads[1].first + file.reads[1].second != size - 4)
        std::abort();
    const std::uint64_t storedEnd = file.reads[1].first;
    if (entry->address.empty() || entry->bodyOffset != 0 || entry->bodyLength > storedEnd)
        std::abort();
    if (entry->lastUsedMicros < 0 || entry->lastUsedMicros % 1'000'000 != 0)
        std::abort();
    if (!why.empty())
        std::abort();
    return 0;
}
