// libFuzzer entry for the Chromium SQLite cache reader. The first byte picks
// what the rest is:
//   even: a body's layout, read through BlobByteSource from memory:
//         i64 body_end, u8 n, n rows of (i64 start, i64 end, u16 size), then
//         the blobs' bytes one after the other (the last ones get what is left);
//   odd:  a whole shard file, read as sqldb0 of a cache folder by
//         ForEachSqliteEntry and each entry again by WithSqliteEntry.
// The seeds (fuzz/seeds/sqlite/, written by fuzz_sqlite_seeds) hold both kinds.

#include "BlobByteSource.h"
#include "SqliteCache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::uint64_t Take(std::span<const unsigned char>& input, std::size_t n)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n && !input.empty(); ++i) {
        value |= std::uint64_t{input.front()} << (8 * i);
        input = input.subspan(1);
    }
    return value;
}

// Blobs in memory; asking for bytes outside one is a fault of the caller.
class MemoryBlobs final : public BlobReader {
public:
    explicit MemoryBlobs(const std::vector<Bytes>& blobs) : blobs_(blobs) {}
    bool ReadBlob(std::int64_t rowid, std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        if (rowid < 0 || static_cast<std::uint64_t>(rowid) >= blobs_.size())
            std::abort();
        const Bytes& blob = blobs_[static_cast<std::size_t>(rowid)];
        if (offset > blob.size() || n > blob.size() - offset || n == 0)
            std::abort();
        std::copy_n(blob.begin() + static_cast<std::ptrdiff_t>(offset), n, static_cast<unsigned char*>(buffer));
        return true;
    }

private:
    const std::vector<Bytes>& blobs_;
};

void CheckLayout(std::span<const unsigned char> input)
{
    const auto bodyEnd = static_cast<std::int64_t>(Take(input, 8));
    const std::size_t count = Take(input, 1);
    std::vector<BodyBlob> rows(count);
    std::vector<std::size_t> sizes(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows[i].rowid = static_cast<std::int64_t>(i);
        rows[i].start = static_cast<std::int64_t>(Take(input, 8));
        rows[i].end = static_cast<std::int64_t>(Take(input, 8));
        sizes[i] = Take(input, 2);
    }
    std::vector<Bytes> blobs(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = std::min(sizes[i], input.size());
        blobs[i].assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
        input = input.subspan(n);
        rows[i].bytes = static_cast<std::int64_t>(n);
    }

    const MemoryBlobs reader(blobs);
    BlobByteSource body(reader, bodyEnd);
    // What the body must be: the blobs that follow on from 0 without a gap,
    // an overlap or a size that disagrees, up to body_end.
    Bytes expected;
    for (std::size_t i = 0; i < count && bodyEnd >= 0 && expected.size() < static_cast<std::uint64_t>(bodyEnd); ++i) {
        body.Add(rows[i]);
        if (rows[i].start != static_cast<std::int64_t>(expected.size()) || rows[i].end < rows[i].start ||
            rows[i].end - rows[i].start != rows[i].bytes)
            break;
        expected.insert(expected.end(), blobs[i].begin(), blobs[i].end());
    }
    if (bodyEnd >= 0 && expected.size() > static_cast<std::uint64_t>(bodyEnd))
        expected.resize(static_cast<std::size_t>(bodyEnd));
    const bool cut = bodyEnd < 0 || expected.size() < static_cast<std::uint64_t>(bodyEnd);
    if (body.Size() != expected.size() || body.Cut() != cut)
        std::abort();

    Bytes whole(expected.size());
    if (!body.ReadAt(0, whole.data(), whole.size()) || whole != expected)
        std::abort();
    for (std::size_t at = 0; at < expected.size(); ++at) {
        unsigned char part[7] = {};
        const std::size_t n = std::min<std::size_t>(sizeof part, expected.size() - at);
        const auto from = expected.begin() + static_cast<std::ptrdiff_t>(at);
        if (!body.ReadAt(at, part, n) || !std::equal(part, part + n, from))
            std::abort();
    }
    unsigned char byte = 0;
    if (body.ReadAt(expected.size(), &byte, 1) || body.ReadAt(~std::uint64_t{0}, &byte, 1))
        std::abort();
}

bool IsLowerCase(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A cache folder of this process, removed at exit, whose sqldb0 each input replaces.
class Folder {
public:
    Folder()
        : path_((std::filesystem::temp_directory_path() / ("fuzz_sqlite." + std::to_string(std::random_device()())))
                    .string())
    {
        std::filesystem::create_directories(path_);
        std::ofstream(path_ + "/index", std::ios::binary) << std::string("SQLCache\0\0\0\0\0\0\0\0\0", 17);
    }
    ~Folder()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void CheckShard(std::span<const unsigned char> input)
{
    static const Folder folder;  // one per process: libFuzzer runs inputs one after another
    std::ofstream(folder.Path() + "/sqldb0", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));

    struct Seen {
        std::string id;
    };
    std::vector<Seen> seen;
    std::string why;
    const bool cache = ForEachSqliteEntry(
        folder.Path(),
        [&](const EmbeddedEntry& stored) {
            const WebCacheEntry& entry = stored.entry;
            if (!stored.id.starts_with("sqldb0:") || entry.address.empty() || entry.bodyOffset != 0 ||
                entry.bodyLength != stored.body.Size() || entry.status < 0 || entry.status > 999 ||
                !IsLowerCase(entry.contentEncoding))
                std::abort();
            // As the search does: the first bytes. A read may fail (a damaged page), never overrun.
            unsigned char head[64];
            const auto first = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof head, stored.body.Size()));
            stored.body.ReadAt(0, head, first);
            unsigned char byte = 0;
            if (stored.body.ReadAt(stored.body.Size(), &byte, 1))
                std::abort();
            seen.push_back({stored.id});
            return true;
        },
        &why);
    if (!cache)
        std::abort();  // index and sqldb0 are there: a cache, whatever sqldb0 holds
    // Each again by its id: once when found, else a reason. Its body may
    // differ: a damaged file can answer the two queries differently.
    for (const Seen& entry : seen) {
        int visits = 0;
        why.clear();
        const bool found = WithSqliteEntry(
            folder.Path(), entry.id,
            [&](const EmbeddedEntry& stored) {
                ++visits;
                return stored.id == entry.id;
            },
            &why);
        if (found ? visits != 1 : (visits != 0 || why.empty()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const unsigned char> rest(data + 1, size - 1);
    if (data[0] % 2 == 0)
        CheckLayout(rest);
    else
        CheckShard(rest);
    return 0;
}
