// libFuzzer entry for Content-Encoding decoding. An input is one byte naming
// the encoding (its value modulo 5: identity, gzip, deflate, br, zstd), one
// byte giving the output cap (2 to the power of its value modulo 18: 1 byte to
// 128 KiB, past one piece of output), then the body. The body is decoded from a range in the middle of a
// larger source, which every read must stay within; the cap must hold; and
// the whole, the size and the prefix must agree with the streamed pieces; and
// the look at the first bytes must not rule out the start decoding gives.

#include "ContentDecoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <vector>

using namespace ContentDecoding;

namespace {

constexpr std::size_t kMargin = 3;

// Refuses, as a failure of the fuzz target, any read outside the body.
class FencedSource final : public ByteSource {
public:
    explicit FencedSource(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        if (offset < kMargin || offset + n > bytes_.size() - kMargin)
            std::abort();
        return MemoryByteSource(bytes_).ReadAt(offset, buffer, n);
    }

private:
    const std::vector<unsigned char>& bytes_;
};

bool IsPrefixOf(std::span<const unsigned char> shorter, std::span<const unsigned char> longer)
{
    return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    constexpr Encoding kEncodings[] = {Encoding::Identity, Encoding::Gzip, Encoding::Deflate, Encoding::Brotli,
                                       Encoding::Zstd};
    const Encoding encoding = kEncodings[data[0] % 5];
    const std::uint64_t maxOutput = std::uint64_t{1} << (data[1] % 18);
    std::vector<unsigned char> bytes(kMargin, 0xEE);
    bytes.insert(bytes.end(), data + 2, data + size);
    bytes.insert(bytes.end(), kMargin, 0xEE);
    const FencedSource source(bytes);
    const std::uint64_t length = size - 2;

    std::vector<unsigned char> pieces;
    const auto collect = [&](std::span<const unsigned char> piece) {
        if (piece.empty())
            std::abort();
        pieces.insert(pieces.end(), piece.begin(), piece.end());
        return true;
    };
    const DecodeStatus status = Decode(encoding, source, kMargin, length, maxOutput, collect);
    if (pieces.size() > maxOutput || status == DecodeStatus::Stopped || status == DecodeStatus::Unsupported ||
        status == DecodeStatus::ReadFailed)
        std::abort();
    if (status == DecodeStatus::TooLarge && pieces.size() != maxOutput)
        std::abort();
    if (encoding == Encoding::Identity &&
        (status != (length > maxOutput ? DecodeStatus::TooLarge : DecodeStatus::Complete) ||
         !IsPrefixOf(pieces, std::span<const unsigned char>(data + 2, size - 2))))
        std::abort();

    const auto all = DecodeAll(encoding, source, kMargin, length, maxOutput);
    const auto decodedSize = DecodedSize(encoding, source, kMargin, length, maxOutput);
    if (all.has_value() != (status == DecodeStatus::Complete) || (all && *all != pieces) ||
        decodedSize.has_value() != all.has_value() || (decodedSize && *decodedSize != pieces.size()))
        std::abort();

    // The prefix, however it was cut, is the start of the same decoded bytes.
    for (const std::size_t n : {std::size_t{1}, std::size_t{8}, std::size_t{33}, std::size_t{70000}}) {
        const std::vector<unsigned char> prefix = DecodedPrefix(encoding, source, kMargin, length, n);
        if (prefix.size() > n || !(IsPrefixOf(prefix, pieces) || IsPrefixOf(pieces, prefix)))
            std::abort();
        if (status != DecodeStatus::Corrupt && n <= pieces.size() && prefix.size() != n)
            std::abort();
    }

    // The look at a compressed body's first bytes never rules out what
    // decoding it gives: neither its own first bytes nor a PNG signature.
    const std::vector<unsigned char> start = DecodedPrefix(encoding, source, kMargin, length, 8);
    if (!start.empty() && CompareStart(encoding, source, kMargin, length, start) == StartVerdict::Differs)
        std::abort();
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (CompareStart(encoding, source, kMargin, length, kSignature) == StartVerdict::Differs &&
        std::equal(start.begin(), start.end(), std::begin(kSignature), std::end(kSignature)))
        std::abort();
    return 0;
}
