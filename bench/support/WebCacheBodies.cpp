/*
 * Builds the bodies and entries of the fixture caches. A shared linear congruential step makes the
 * random bytes, and markup-like text is built from a repeated piece numbered by seed. Bodies are
 * compressed through contentencoder and kept in a BodyPool keyed by sort, variant and encoding, so
 * each is made once. Firefox entries are built lazily by index and handed to the fixture writer in
 * fixed-size batches, so only one batch is held at a time.
 */
#include "WebCacheBodies.h"

#include "ContentEncoder.h"

namespace webcache {
namespace {

// Entries written to disk at a time.
constexpr std::size_t kBatchEntries = 256;

} // namespace

std::uint32_t NextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    // This drops the low 8 bits, whose periods are short in a power-of-two linear congruential
    // sequence, and leaves 24 bits.
    return state >> 8;
}

Bytes RandomTail(Bytes head, std::size_t size, std::uint32_t seed)
{
    // seed is a copy, so the caller's seed is unchanged. A head that is already size or longer is
    // returned as it is, not cut.
    while (head.size() < size)
        head.push_back(static_cast<unsigned char>(NextRandom(seed)));
    return head;
}

Bytes Text(const std::string& open, const std::string& repeated, const std::string& close, std::size_t size, int seed)
{
    std::string text = open;
    // The loop ends once text plus close reaches size, and the last piece may overshoot. The
    // result is therefore never shorter than size. The running numbers are seed, 31 + seed, 62 +
    // seed and so on.
    for (int n = 0; text.size() + close.size() < size; ++n)
        text += repeated + std::to_string(n * 31 + seed);
    text += close;
    return Bytes(text.begin(), text.end());
}

const char* EncodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::None: return "";
    case Encoding::Gzip: return "gzip";
    case Encoding::Brotli: return "br";
    case Encoding::Zstd: return "zstd";
    }
    return "";
}

Bytes Encoded(Encoding encoding, const Bytes& body)
{
    switch (encoding) {
    case Encoding::None: return body;
    case Encoding::Gzip: return contentencoder::Encode(contentencoder::Wrapping::Gzip, body);
    case Encoding::Brotli: return contentencoder::Encode(contentencoder::Wrapping::Brotli, body);
    case Encoding::Zstd: return contentencoder::Encode(contentencoder::Wrapping::Zstd, body);
    }
    return body;
}

const Bytes& BodyPool::Body(int sort, int variant, Encoding encoding)
{
    const auto key = std::make_tuple(sort, variant, encoding);
    auto found = bodies_.find(key);
    if (found == bodies_.end())
        found = bodies_.emplace(key, Encoded(encoding, plain_(sort, variant))).first;
    return found->second;
}

bool WriteFirefoxEntries(const std::string& cache2Folder, int count,
                         const std::function<firefoxfixture::Entry(int)>& entryOf)
{
    std::vector<firefoxfixture::Entry> pending;
    for (int i = 0; i < count; ++i) {
        pending.push_back(entryOf(i));
        // A batch is flushed at every kBatchEntries entries and at the last entry. A count of 0
        // writes nothing and returns true. After a failed batch, the earlier batches stay written.
        if (pending.size() == kBatchEntries || i + 1 == count) {
            if (!firefoxfixture::WriteCache(cache2Folder, pending))
                return false;
            pending.clear();
        }
    }
    return true;
}

} // namespace webcache
