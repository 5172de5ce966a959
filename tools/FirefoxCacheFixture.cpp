/*
 * Builds Firefox cache2 entry files for tests: each file is the body followed by a metadata tail,
 * named by the uppercase hex SHA-1 of the entry's key. BuildTail writes hash values, version,
 * times, key, named elements, an optional trailer and the body size. It can report a Layout of
 * where these fields start, and Build shifts those offsets past the body. Tests can then overwrite
 * a field with PutU32. WriteCache writes every entry into an entries folder.
 */
#include "FirefoxCacheFixture.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace firefoxfixture {
namespace {

// Big-endian, as are all numbers in the tail.
void AppendU32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(value >> shift));
}

void AppendString(std::vector<unsigned char>& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// Defined only for bits 1 to 31; a shift by 32 would be undefined. It is used with 1, 5 and 30.
std::uint32_t RotateLeft(std::uint32_t value, int bits) { return value << bits | value >> (32 - bits); }

// SHA-1 (FIPS 180-4) of bytes, for file names only.
std::array<unsigned char, 20> Sha1(std::string_view bytes)
{
    std::array<std::uint32_t, 5> h = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::vector<unsigned char> message(bytes.begin(), bytes.end());
    const std::uint64_t bitLength = std::uint64_t{bytes.size()} * 8;
    // Padding brings the length to 56 mod 64 before the 8-byte bit length. An empty input gives
    // one 64-byte block, a 55-byte input gives one block, and a 56-byte input gives two.
    message.push_back(0x80);
    while (message.size() % 64 != 56)
        message.push_back(0);
    for (int shift = 56; shift >= 0; shift -= 8)
        message.push_back(static_cast<unsigned char>(bitLength >> shift));

    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::array<std::uint32_t, 80> w{};
        for (std::size_t i = 0; i < 16; ++i) {
            const unsigned char* p = message.data() + block + i * 4;
            w[i] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
        }
        for (std::size_t i = 16; i < 80; ++i)
            w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (std::size_t i = 0; i < 80; ++i) {
            std::uint32_t f = 0;
            std::uint32_t k = 0;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const std::uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = RotateLeft(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<unsigned char, 20> digest{};
    for (std::size_t i = 0; i < 20; ++i)
        digest[i] = static_cast<unsigned char>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

} // namespace

std::string Key(const std::string& address, const std::string& tags) { return tags + ":" + address; }

std::string ResponseHead(const std::string& contentType, const std::string& contentEncoding,
                         const std::string& statusLine)
{
    // Each line ends in CRLF and no blank line closes the head. Content-Encoding is present only
    // when an encoding is given.
    std::string head = statusLine + "\r\nServer: fixture\r\nDate: Sun, 13 Dec 2026 02:38:27 GMT\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    if (!contentEncoding.empty())
        head += "Content-Encoding: " + contentEncoding + "\r\n";
    head += "Cache-Control: public, max-age=604800\r\n";
    return head;
}

std::vector<unsigned char> BuildTail(const Entry& entry, std::uint32_t bodySize, Layout* layout)
{
    Layout placed;
    std::vector<unsigned char> bytes;
    // Firefox hashes the metadata and each chunk of the body; the reader
    // checks none of them, so these are stand-ins.
    AppendU32(bytes, 0x9E3779B9u);
    // One two-byte value per started chunk; for example, ChunkBytes + 1 bytes give 2 chunks, and
    // an empty body gives none.
    const std::uint64_t chunks = (std::uint64_t{bodySize} + ChunkBytes - 1) / ChunkBytes;
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        bytes.push_back(static_cast<unsigned char>(chunk >> 8));
        bytes.push_back(static_cast<unsigned char>(chunk));
    }
    // Layout offsets are taken before each field is written, so they point at its first byte
    // within the tail.
    placed.version = bytes.size();
    AppendU32(bytes, entry.version);
    AppendU32(bytes, 1);  // fetch count
    placed.lastFetched = bytes.size();
    AppendU32(bytes, entry.lastFetched);
    AppendU32(bytes, entry.lastFetched);               // last modified
    AppendU32(bytes, 0x4A3F7EF2u);                     // frecency
    AppendU32(bytes, entry.lastFetched + 604800u);     // expiration
    placed.keySize = bytes.size();
    AppendU32(bytes, static_cast<std::uint32_t>(entry.key.size()));
    // Versions 2 and above have a flags word after the key size; version 4 and above add the
    // trailer word further on.
    if (entry.version >= 2)
        AppendU32(bytes, 0);  // flags
    placed.key = bytes.size();
    AppendString(bytes, entry.key);
    placed.elements = bytes.size();
    // Names and values are written NUL-terminated. response-head and alt-data follow the given
    // elements only when they are not empty.
    for (const auto& [name, value] : entry.elements) {
        AppendString(bytes, name);
        AppendString(bytes, value);
    }
    if (!entry.responseHead.empty()) {
        AppendString(bytes, "response-head");
        AppendString(bytes, entry.responseHead);
    }
    if (!entry.altData.empty()) {
        AppendString(bytes, "alt-data");
        AppendString(bytes, entry.altData);
    }
    placed.elementsEnd = bytes.size();
    if (entry.version >= 4)
        AppendU32(bytes, entry.trailer);
    // The body size is also where the tail starts in the file that Build lays out.
    AppendU32(bytes, bodySize);
    placed.size = bytes.size();
    if (layout)
        *layout = placed;
    return bytes;
}

std::vector<unsigned char> Build(const Entry& entry, Layout* layout)
{
    Layout placed;
    std::vector<unsigned char> bytes = entry.body;
    const std::vector<unsigned char> tail = BuildTail(entry, static_cast<std::uint32_t>(entry.body.size()), &placed);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    if (layout) {
        // The body comes first, so each tail offset is moved forward by its length to become a
        // file offset.
        const std::size_t shift = entry.body.size();
        for (std::size_t* field : {&placed.metadata, &placed.version, &placed.lastFetched, &placed.keySize,
                                   &placed.key, &placed.elements, &placed.elementsEnd, &placed.size})
            *field += shift;
        *layout = placed;
    }
    return bytes;
}

std::string EntryFileName(std::string_view key)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    // Two uppercase hex digits per digest byte give a 40-character name.
    for (unsigned char byte : Sha1(key)) {
        name += kHex[byte >> 4];
        name += kHex[byte & 0xF];
    }
    return name;
}

// Entries with equal keys get the same name, so the later one overwrites the earlier. Writing
// stops at the first failure.
bool WriteCache(const std::string& cache2Folder, const std::vector<Entry>& entries)
{
    const std::filesystem::path folder = std::filesystem::path(cache2Folder) / "entries";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    for (const Entry& entry : entries) {
        if (!WriteFile((folder / EntryFileName(entry.key)).string(), Build(entry)))
            return false;
    }
    return true;
}

// at() throws std::out_of_range instead of writing past the end.
void PutU32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<unsigned char>(value >> (24 - 8 * i));
}

} // namespace firefoxfixture
