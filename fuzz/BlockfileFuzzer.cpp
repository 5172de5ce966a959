// libFuzzer entry for the Chromium blockfile cache reader, fed from memory:
// the input is
//   u32 n0, u32 n1, u32 n2, u32 n3 (little-endian), then `index` (n0 bytes),
//   `data_0` (n1), `data_1` (n2), `data_2` (n3), and `f_000001` (the rest),
// each length cut to what is left. A block file's part holds the first 16
// bytes of its header (magic, version, number, block size: all the reader
// looks at) and then its blocks; the rest of the 8 KiB header is put back as
// zeros, so seeds stay small. The seeds (fuzz/seeds/blockfile/, written by
// fuzz_blockfile_seeds) are caches from the fixture writer.
//
// Besides the sanitizers' checks, it holds the reader to its promises: a
// refusal says why; each visit has a well-formed id, an address, a body
// within its source, a lower-case encoding; no id is given twice, and no more
// entries than there are 256-byte blocks; every id given is found again by
// WithBlockfileEntryIn as the same entry, and a refusal there says why.

#include "BlockfileCache.h"

#include "ByteOrder.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kHeaderKept = 16;
constexpr std::size_t kHeaderBytes = 8192;

std::vector<unsigned char> Expand(std::span<const unsigned char> part)
{
    std::vector<unsigned char> file(part.begin(), part.end());
    if (part.size() >= kHeaderKept)
        file.insert(file.begin() + kHeaderKept, kHeaderBytes - kHeaderKept, 0);
    return file;
}

bool IsLowerHex(const std::string& id)
{
    if (id.size() != 8)
        return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool IsLowerCase(const std::string& text)
{
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            return false;
    }
    return true;
}

void Check(const EmbeddedEntry& stored)
{
    const WebCacheEntry& entry = stored.entry;
    if (!IsLowerHex(stored.id) || entry.address.empty() || !stored.body.Holds(entry.bodyOffset, entry.bodyLength) ||
        entry.status < 0 || entry.status > 999 || !IsLowerCase(entry.contentEncoding))
        std::abort();
    // The body can be read where it is said to lie.
    unsigned char edge = 0;
    if (entry.bodyLength != 0 && !stored.body.ReadAt(entry.bodyOffset + entry.bodyLength - 1, &edge, 1))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const unsigned char> input(data, size);
    if (input.size() < 16)
        return 0;
    std::size_t lengths[4];
    for (std::size_t i = 0; i < 4; ++i)
        lengths[i] = platform::Le32(input, 4 * i);
    input = input.subspan(16);
    std::map<std::string, std::vector<unsigned char>> files;
    const char* names[] = {"index", "data_0", "data_1", "data_2"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t n = lengths[i] < input.size() ? lengths[i] : input.size();
        const auto part = input.first(n);
        files[names[i]] = i == 0 ? std::vector<unsigned char>(part.begin(), part.end()) : Expand(part);
        input = input.subspan(n);
    }
    files["f_000001"].assign(input.begin(), input.end());

    const BlockfileOpener open = [&](const std::string& name) -> std::unique_ptr<ByteSource> {
        const auto file = files.find(name);
        if (file == files.end())
            return nullptr;
        return std::make_unique<MemoryByteSource>(file->second);
    };
    std::size_t entryBlocks = 0;
    for (const char* name : {"data_0", "data_1", "data_2"})
        entryBlocks += files[name].size() / 256;

    std::map<std::string, WebCacheEntry> given;
    std::string why;
    if (!ForEachBlockfileEntryIn(open, [&](const EmbeddedEntry& stored) {
            Check(stored);
            if (!given.emplace(stored.id, stored.entry).second || given.size() > entryBlocks)
                std::abort();
            return true;
        }, &why)) {
        if (why.empty())
            std::abort();
    }

    for (const auto& item : given) {
        const std::string& id = item.first;  // clang 14 cannot capture structured bindings
        const WebCacheEntry& entry = item.second;
        int visits = 0;
        std::string lost;
        const bool found = WithBlockfileEntryIn(open, id, [&](const EmbeddedEntry& again) {
            Check(again);
            ++visits;
            if (again.id != id || again.entry.address != entry.address || again.entry.bodyOffset != entry.bodyOffset ||
                again.entry.bodyLength != entry.bodyLength || again.entry.status != entry.status)
                std::abort();
            return true;
        }, &lost);
        if (!found || visits != 1)
            std::abort();
    }

    // An id from the input itself: found or refused with a reason.
    if (files["index"].size() >= 372) {
        char id[12];
        std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(platform::Le32(files["index"], 368)));
        std::string lost;
        int visits = 0;
        const bool found = WithBlockfileEntryIn(open, id, [&](const EmbeddedEntry& again) {
            Check(again);
            ++visits;
            return true;
        }, &lost);
        if (found != (visits == 1) || (!found && lost.empty()) || (found && given.count(id) == 0))
            std::abort();
    }
    return 0;
}
