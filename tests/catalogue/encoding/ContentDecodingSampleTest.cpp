// Decoding the encoded bodies that Firefox and Chromium stored in the shared
// sample caches, against the PngSuite pictures they were made from.
#include "ByteSource.h"
#include "ContentDecoding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
namespace fs = std::filesystem;
using namespace ContentDecoding;
using Bytes = std::vector<unsigned char>;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector, which the
// size assertion below then rejects.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a 4-byte unsigned number at byte at, in either byte order: bytes 01 00 00 00 give 1
// little-endian and 0x01000000 big-endian; bytes.at throws if the four bytes run past the end.
std::uint64_t Number(const Bytes& bytes, std::size_t at, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint64_t{bytes.at(at + i)} << (8 * (bigEndian ? 3 - i : i));
    return value;
}

TEST(ContentDecoding, DecodesTheEncodedPicturesOfTheSampleCaches)
{
    // The sample caches live in a shared directory beside the source tree; without them the test
    // is skipped rather than failed.
    const fs::path shared = fs::path(GLINTROVE_SOURCE_DIR) / ".." / "shared";
    const fs::path home = shared / "browser-cache-sample" / "home" / ".cache";
    if (!fs::is_directory(home))
        GTEST_SKIP() << "no sample caches at " << home;
    const fs::path firefox = home / "mozilla/firefox/5t0eo8vr.default-esr/cache2/entries";
    const fs::path chromium = home / "chromium/Default/Cache/Cache_Data";
    // Firefox keeps the body first and its length in the last 4 bytes;
    // Chromium's body follows the 24-byte header and the key.
    const struct {
        fs::path file;
        const char* contentEncoding;
        std::uint64_t storedBytes;  // 0: Firefox's layout says
        const char* original;
    } cases[] = {
        {firefox / "AB42BCE0C49C05BDA8F4A1076440DB2859FD4E9D", "gzip", 0, "basn0g04.png"},
        {firefox / "09A795A5D9148A8C0A70935EFA5B206F4E9A265D", "deflate", 0, "basn3p02.png"},
        {firefox / "7FA07B4230217F4C8F2F9CD09E3EBFDE04FC3409", "br", 0, "basn3p08.png"},
        {chromium / "46d4b7fe18b93f7d_0", "gzip", 159, "basn0g04.png"},
        {chromium / "8ed4ab0b5458844d_0", "deflate", 142, "basn3p02.png"},
        {chromium / "1e7260e6c611e873_0", "br", 991, "basn3p08.png"},
    };
    for (const auto& c : cases) {
        const Bytes file = ReadFile(c.file);
        ASSERT_GE(file.size(), 24u) << c.file;
        // For the first layout (storedBytes 0) the body starts at byte 0 and its length is the
        // big-endian number in the last four bytes; otherwise it starts after the 24-byte header
        // plus the key, whose length is the little-endian number at byte 12.
        const std::uint64_t offset = c.storedBytes == 0 ? 0 : 24 + Number(file, 12, false);
        const std::uint64_t length = c.storedBytes == 0 ? Number(file, file.size() - 4, true) : c.storedBytes;
        const FileByteSource source(c.file.string(), false);
        ASSERT_TRUE(source.IsOpen()) << c.file;
        // Each body is decoded in full under a 1 MiB cap and must equal, byte for byte, the
        // picture file it was made from.
        EXPECT_EQ(DecodeAll(EncodingOf(c.contentEncoding), source, offset, length, 1 << 20),
                  ReadFile(shared / "pngsuite" / c.original))
            << c.file;
    }
}

} // namespace
