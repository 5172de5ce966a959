/*
 * Builds a fixed set of cache entries and writes them in two on-disk cache layouts. The CacheMix
 * constructor fills one pool of 32 bodies per kind from a fixed seed. Entries then uses a second
 * fixed seed to give each entry a kind (PNG for every fifth index, otherwise drawn by share), a
 * key, a pooled body, response headers and times. Entries hold pointers into pools_, so the
 * CacheMix must outlive them. WriteBlockfileMix and WriteSqliteMix pass those entries to the
 * blockfile and SQLite fixtures.
 */
#include "StoredCacheMix.h"

#include "BlockfileCacheFixture.h"
#include "ContentEncoder.h"
#include "PngFixture.h"
#include "SqliteCacheFixture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace storedbench {
namespace {

using Bytes = std::vector<unsigned char>;
using contentencoder::Wrapping;

// splitmix64: small, fast and the same everywhere, unlike the standard
// library's distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state advances by a fixed odd step on each call and is then mixed with shifts and
    // multiplies, so equal seeds give equal sequences.
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // In [low, high].
    std::uint64_t Between(std::uint64_t low, std::uint64_t high) { return low + Next() % (high - low + 1); }

private:
    std::uint64_t state_;
};

// Chooses how MakeBody builds the bytes; the Kind's encoding is applied afterwards and on its own.
enum class Body { Png, Text, Jpeg, Gif, Webp };

// One row per content type and encoding. A kind's flat index (kPngKinds first, then kOtherKinds)
// is also the index of its pool in pools_.
struct Kind {
    Body body;
    const char* contentType;
    const char* encoding;  // "" for none
    const char* extension;
    int share;  // of the non-PNG entries in 80, or of the PNG entries in 20
};

// Shares 18:1:1 sum to 20, so 18 of every 20 PNG entries are stored unencoded.
constexpr std::array kPngKinds = {
    Kind{Body::Png, "image/png", "", ".png", 18},
    Kind{Body::Png, "image/png", "gzip", ".png", 1},
    Kind{Body::Png, "image/png", "br", ".png", 1},
};
// Shares sum to 80; JPEG's 15, for example, gives 15 of every 80 non-PNG entries.
constexpr std::array kOtherKinds = {
    Kind{Body::Text, "text/html; charset=utf-8", "", ".html", 6},
    Kind{Body::Text, "text/html; charset=utf-8", "gzip", ".html", 5},
    Kind{Body::Text, "text/html; charset=utf-8", "br", ".html", 4},
    Kind{Body::Text, "application/javascript", "", ".js", 6},
    Kind{Body::Text, "application/javascript", "gzip", ".js", 6},
    Kind{Body::Text, "application/javascript", "br", ".js", 6},
    Kind{Body::Text, "application/javascript", "zstd", ".js", 2},
    Kind{Body::Text, "text/css", "", ".css", 4},
    Kind{Body::Text, "text/css", "gzip", ".css", 3},
    Kind{Body::Text, "text/css", "br", ".css", 3},
    Kind{Body::Text, "application/json", "", ".json", 4},
    Kind{Body::Text, "application/json", "gzip", ".json", 2},
    Kind{Body::Text, "application/json", "zstd", ".json", 2},
    Kind{Body::Jpeg, "image/jpeg", "", ".jpg", 15},
    Kind{Body::Gif, "image/gif", "", ".gif", 5},
    Kind{Body::Webp, "image/webp", "", ".webp", 7},
};
// 3 + 16 = 19 kinds, and so 19 pools.
constexpr std::size_t kKinds = kPngKinds.size() + kOtherKinds.size();

const Kind& KindAt(std::size_t k)
{
    // Flat indexes 0 to 2 are PNG kinds; index 3 maps to kOtherKinds[0], and so on up to 18.
    return k < kPngKinds.size() ? kPngKinds[k] : kOtherKinds[k - kPngKinds.size()];
}

// Drawn in proportion to the shares.
template <std::size_t N>
std::size_t Draw(const std::array<Kind, N>& kinds, Random& random)
{
    int total = 0;
    for (const Kind& kind : kinds)
        total += kind.share;
    // For the PNG kinds the total is 20 and pick is 0 to 19. Picks 0 to 17 give kind 0, 18 gives
    // kind 1 and 19 gives kind 2.
    int pick = static_cast<int>(random.Next() % static_cast<std::uint64_t>(total));
    for (std::size_t k = 0; k < N; ++k) {
        if ((pick -= kinds[k].share) < 0)
            return k;
    }
    return N - 1;
}

// Each kind draws from this many bodies; their stored sizes by position:
// a quarter under 1 KiB, a third each up to 4 KiB and 16 KiB (the blockfile
// format's 256-byte, 1 KiB and 4 KiB blocks), and one in sixteen larger.
constexpr int kPoolBodies = 32;
// Of the 32 positions, 0 to 7 (8, a quarter) are small, 8 to 18 and 19 to 29 (11 each, about a
// third) are middle-sized, and 30 to 31 (2, one in sixteen) are large.
std::size_t StoredSizeFor(int position, Random& random)
{
    if (position < 8)
        return random.Between(150, 1000);
    if (position < 19)
        return random.Between(1100, 4000);
    if (position < 30)
        return random.Between(4200, 16000);
    return random.Between(20 * 1024, 96 * 1024);
}

Bytes RandomBytes(Random& random, std::size_t size)
{
    Bytes bytes(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random.Next());
    return bytes;
}

// Noise does not compress, so a picture of it has the size asked for.
Bytes NoisePng(Random& random, std::size_t size)
{
    // Three bytes per pixel, so side is the root of size/3, with at least 2. For size 3000:
    // sqrt(1000) ≈ 31.6, so side is 31 and there are 2883 sample bytes before PNG framing.
    const auto side = static_cast<std::int32_t>(std::max(2.0, std::sqrt(static_cast<double>(size) / 3)));
    pngfixture::Image image;
    image.width = side;
    image.height = side;
    // PNG colour type 2 is RGB, which is why three samples are reserved per pixel.
    image.colorType = 2;
    image.samples.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3);
    for (std::uint16_t& sample : image.samples)
        sample = static_cast<std::uint16_t>(random.Next() & 0xFF);
    return pngfixture::EncodeImage(image);
}

// Words from a small vocabulary: compresses about as well as real markup.
Bytes Text(Random& random, std::size_t size)
{
    static constexpr std::array<std::string_view, 24> words = {
        "<div class=\"", "item", "\">", "</div>\n", "function", "(", ")", "{", "}", "return ", "var ", "const ",
        "width", "height", "color: #", "margin", "\"name\": ", "\"value\": ", "[", "]", "0", "1", "true", "null"};
    Bytes bytes;
    // Each pass adds at most 13 bytes (the longest word is 12 plus one separator). The loop
    // therefore ends under size + 16 and never regrows the buffer.
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        const std::string_view word = words[random.Next() % words.size()];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(random.Next() % 7 == 0 ? '\n' : ' ');
    }
    // Cuts the overshoot so the result is exactly size bytes; a size of 0 gives an empty body.
    bytes.resize(size);
    return bytes;
}

Bytes WithMagic(Random& random, std::size_t size, std::string_view magic)
{
    // A size below the magic's length is raised to it, so the copy below stays inside the buffer.
    Bytes bytes = RandomBytes(random, std::max(size, magic.size()));
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return bytes;
}

Bytes Encoded(std::string_view encoding, const Bytes& bytes)
{
    if (encoding.empty())
        return bytes;
    // Any non-empty encoding other than gzip or br is taken as zstd.
    const Wrapping wrapping = encoding == "gzip" ? Wrapping::Gzip : encoding == "br" ? Wrapping::Brotli : Wrapping::Zstd;
    return contentencoder::Encode(wrapping, bytes);
}

Bytes MakeBody(const Kind& kind, std::size_t storedSize, Random& random)
{
    switch (kind.body) {
    case Body::Png:
        // The noise PNG barely compresses, so its encoded size stays near storedSize.
        return Encoded(kind.encoding, NoisePng(random, storedSize));
    case Body::Text:
        // Encoded text shrinks about fourfold.
        return Encoded(kind.encoding, Text(random, *kind.encoding ? storedSize * 4 : storedSize));
    case Body::Jpeg:
        return WithMagic(random, storedSize, "\xFF\xD8\xFF\xE0\x00\x10JFIF");
    case Body::Gif:
        return WithMagic(random, storedSize, "GIF89a");
    case Body::Webp:
        return WithMagic(random, storedSize, "RIFF\x10\x00\x00\x00WEBPVP8 ");
    }
    // Reached only for a Body value that none of the cases names.
    return {};
}

// A plain key as Chromium makes it with its cache split by site; one in
// twenty carries a long query string, so its entry takes two blocks.
std::string KeyOf(int i, const Kind& kind, Random& random)
{
    // One of 120 sites, drawn per entry; the same site fills all three key fields.
    const auto site = "https://s" + std::to_string(random.Next() % 120) + ".example";
    // The index i goes into the path, so no two entries of one call share a key.
    std::string key = "1/0/_dk_" + site + " " + site + " " + site + "/assets/r" + std::to_string(i) + kind.extension;
    // Adds 150 hex digits on top of "?v=", which is what pushes the key past one block.
    if (random.Next() % 20 == 0) {
        key += "?v=";
        for (int c = 0; c < 150; ++c)
            key += "0123456789abcdef"[random.Next() % 16];
    }
    return key;
}

} // namespace

CacheMix::CacheMix()
{
    // A single Random serves every kind in order. Changing kPoolBodies, the kind tables or their
    // order therefore changes every body that follows.
    Random random(0x5EED'B0D1E5u);
    pools_.resize(kKinds);
    for (std::size_t k = 0; k < kKinds; ++k) {
        for (int position = 0; position < kPoolBodies; ++position)
            pools_[k].push_back(MakeBody(KindAt(k), StoredSizeFor(position, random), random));
    }
}

std::vector<MixedEntry> CacheMix::Entries(int count) const
{
    // This seed is separate from the constructor's. Each iteration draws in a fixed order, so
    // Entries(n) is always the first n of Entries(m) for m ≥ n.
    Random random(0xCAC4E'2024u);
    std::vector<MixedEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Indexes 0, 5, 10, … are PNG entries: exactly a fifth, rounded up.
        const bool png = i % 5 == 0;
        // PNG draws give flat indexes 0 to 2; the other draws are offset by 3.
        const std::size_t k = png ? Draw(kPngKinds, random) : kPngKinds.size() + Draw(kOtherKinds, random);
        const Kind& kind = KindAt(k);
        MixedEntry entry;
        entry.key = KeyOf(i, kind, random);
        // Points into pools_. It stays valid while this CacheMix lives, since pools_ is not
        // resized after construction.
        entry.body = &pools_[k][random.Next() % kPoolBodies];
        // One HTML page in five is an error page.
        const bool missing = kind.body == Body::Text && !*kind.encoding && kind.extension == std::string_view(".html") &&
                             random.Next() % 5 == 0;
        entry.png = png;
        entry.response.statusLine = missing ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK";
        entry.response.headers = {{"Content-Type", kind.contentType},
                                  {"Cache-Control", "max-age=86400"},
                                  {"Date", "Thu, 12 Dec 2024 10:00:00 GMT"}};
        // The Content-Encoding header is added only for encoded kinds, matching the bytes MakeBody
        // encoded.
        if (*kind.encoding)
            entry.response.headers.emplace_back("Content-Encoding", kind.encoding);
        // Seconds fall in [1,790,000,000, 1,797,999,999].
        const std::int64_t seconds = 1'790'000'000 + static_cast<std::int64_t>(random.Next() % 8'000'000);
        entry.response.responseTime = simplecachefixture::ChromiumTime(seconds);
        // The request time is 200,000 ChromiumTime units before the response time.
        entry.response.requestTime = entry.response.responseTime - 200'000;
        // Last use is 0 to 86,399 seconds after the response.
        entry.lastUsed = simplecachefixture::ChromiumTime(seconds + static_cast<std::int64_t>(random.Next() % 86'400));
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool WriteBlockfileMix(const std::string& folder, const std::vector<MixedEntry>& entries, std::string* why)
{
    blockfilefixture::Cache cache;
    cache.tableLength = 0x10000;  // Chromium's table for a new cache
    cache.entries.reserve(entries.size());
    for (const MixedEntry& mixed : entries) {
        blockfilefixture::Entry entry;
        entry.key = mixed.key;
        entry.response = mixed.response;
        // Copies the shared pool body into the fixture entry.
        entry.body = *mixed.body;
        entry.lastUsed = mixed.lastUsed;
        cache.entries.push_back(std::move(entry));
    }
    const blockfilefixture::Files files = blockfilefixture::BuildCache(cache);
    // The fixture writes the four first block files only; Chromium opens
    // another once one holds as many blocks as its allocation map covers.
    constexpr std::size_t kMaxBlocks = (blockfilefixture::BlockHeaderBytes - 80) * 8;
    constexpr std::array<std::size_t, 4> blockSizes = {36, 256, 1024, 4096};
    // blockSizes[n] is the block size of data_n.
    for (std::size_t n = 0; n < blockSizes.size(); ++n) {
        const auto file = files.find("data_" + std::to_string(n));
        // Counts the blocks after the header. A data_n file the fixture did not produce is
        // skipped.
        if (file != files.end() && (file->second.size() - blockfilefixture::BlockHeaderBytes) / blockSizes[n] > kMaxBlocks) {
            *why = file->first + " would need more blocks than a block file holds";
            return false;
        }
    }
    // Files are written only after every block-file check passes, so a rejected mix writes
    // nothing.
    if (!blockfilefixture::WriteCache(folder, files)) {
        *why = "cannot write " + folder;
        return false;
    }
    return true;
}

bool WriteSqliteMix(const std::string& folder, const std::vector<MixedEntry>& entries, int shards, std::string* why)
{
    // shards must be at least 1, since the shard index below is taken modulo written.size().
    std::vector<sqlitecachefixture::Shard> written(static_cast<std::size_t>(shards));
    for (const MixedEntry& mixed : entries) {
        auto resource = sqlitecachefixture::MakeResource(mixed.key, mixed.response, *mixed.body);
        resource.lastUsed = mixed.lastUsed;
        // The key's hash modulo the shard count picks the shard; for 4 shards, a hash of 10 goes
        // to shard 2.
        written[simplecachefixture::HashOfKey(mixed.key) % written.size()].resources.push_back(std::move(resource));
    }
    return sqlitecachefixture::WriteCacheFolder(folder, written, why);
}

} // namespace storedbench
