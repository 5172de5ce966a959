#include "WindowedByteSource.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A file that reports its size at opening but has since been cut at `cut`,
// and counts the reads that reach it.
class CutFile final : public ByteSource {
public:
    CutFile(const Bytes& bytes, std::uint64_t cut, int& reads) : bytes_(bytes), cut_(cut), reads_(reads) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        ++reads_;
        if (!Holds(offset, n) || offset + n > cut_)
            return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, static_cast<unsigned char*>(buffer));
        return true;
    }

private:
    const Bytes& bytes_;
    std::uint64_t cut_;
    int& reads_;
};

Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

constexpr std::size_t kWindow = 32 * 1024;

} // namespace

TEST(WindowedByteSource, GivesTheFilesBytesOrFailsAsTheFileWould)
{
    const Bytes bytes = Pattern(5 * kWindow + 123);
    const std::uint64_t cut = 3 * kWindow + 10;
    struct Case {
        std::uint64_t offset;
        std::size_t n;
        bool ok;
    };
    const Case cases[] = {
        {0, 1, true},                          // at the start: no room behind it
        {kWindow - 3, 8, true},                // across a window boundary
        {2 * kWindow, kWindow, true},          // wider than half a window: read directly
        {cut - 20, 20, true},                  // just before the cut: the window over it fails
        {cut - 5, 10, false},                  // across the cut
        {bytes.size() - 4, 4, false},          // within Size() but past the cut
        {bytes.size() - 4, 5, false},          // past Size()
        {UINT64_MAX - 2, 4, false},            // overflow
        {kWindow, 0, true},
    };
    int reads = 0;
    const WindowedByteSource source(std::make_unique<CutFile>(bytes, cut, reads), kWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes got(c.n, 0xEE);
        ASSERT_EQ(source.ReadAt(c.offset, got.data(), c.n), c.ok);
        if (c.ok) {
            EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)));
        }
    }
}

TEST(WindowedByteSource, NearbyRangesCostOneRead)
{
    const Bytes bytes = Pattern(64 * kWindow);
    int reads = 0;
    const WindowedByteSource source(std::make_unique<CutFile>(bytes, bytes.size(), reads), kWindow);
    // An entry, then its record before it and its body after it; then the same
    // around a second place, and back to the first while it is still kept.
    const std::uint64_t first = 20 * kWindow + 100;
    const std::uint64_t second = 40 * kWindow;
    const std::uint64_t ranges[][2] = {{first, 256}, {first - 700, 300}, {first + 256, 900},
                                       {second, 512}, {second - 1024, 256}, {first + 1024, 64}};
    for (const auto& [offset, n] : ranges) {
        Bytes got(n);
        ASSERT_TRUE(source.ReadAt(offset, got.data(), n));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)));
    }
    EXPECT_EQ(reads, 2);
}
