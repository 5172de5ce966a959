#include "ContentDecoding.h"

#include "AsciiText.h"
#include "DeflateStart.h"
#include "EncodingLibraries.h"
#include "StreamDecoders.h"
#include "ZstdStart.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace ContentDecoding {
namespace {

// Reads start small, so that looking at a signature costs a few KiB of a large
// body, and grow to a bound that keeps memory small and calls few.
constexpr std::size_t kFirstRead = 4 * 1024;
constexpr std::size_t kLargestRead = 64 * 1024;
constexpr std::size_t kOutputPiece = 64 * 1024;
// While little output is wanted, the decoder is handed input in slices this
// small: Brotli fills its whole window from what it is given before it hands
// anything on, and would otherwise decode tens of KiB to show eight bytes.
constexpr std::size_t kSmallestSlice = 256;

// What a look at the start of a compressed body reads: enough for a zstd
// frame header and its literals' code, or a deflate block's code lengths
// and its first few codes after a gzip header of modest size.
constexpr std::size_t kStartLook = 512;
// How much of a deflate body's leading literals a start test is given.
constexpr std::size_t kKnownStartBytes = 96;

using platform::EqualsIgnoringAsciiCase;

} // namespace

Encoding EncodingOf(std::string_view value)
{
    value = platform::TrimAscii(value);
    if (value.empty() || EqualsIgnoringAsciiCase(value, "identity"))
        return Encoding::Identity;
    if (EqualsIgnoringAsciiCase(value, "gzip") || EqualsIgnoringAsciiCase(value, "x-gzip"))
        return Encoding::Gzip;
    if (EqualsIgnoringAsciiCase(value, "deflate"))
        return Encoding::Deflate;
    if (EqualsIgnoringAsciiCase(value, "br"))
        return Encoding::Brotli;
    if (EqualsIgnoringAsciiCase(value, "zstd"))
        return Encoding::Zstd;
    return Encoding::Unsupported;
}

DecodeStatus Decode(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                    std::uint64_t maxOutput, const Sink& sink)
{
    if (encoding == Encoding::Unsupported)
        return DecodeStatus::Unsupported;
    if (!DecoderLoaded(encoding))
        return DecodeStatus::NoDecoder;
    if (!source.Holds(offset, length))
        return DecodeStatus::ReadFailed;
    if (length == 0)
        return DecodeStatus::Complete;

    // Room for one byte past maxOutput tells a body of exactly maxOutput bytes
    // from a longer one; that byte is never handed on.
    std::vector<unsigned char> output(maxOutput < kOutputPiece ? static_cast<std::size_t>(maxOutput) + 1
                                                               : kOutputPiece);
    // Filled by each read before it is used: not zeroed first, which would
    // cost as much as the read itself.
    std::unique_ptr<unsigned char[]> input;
    std::size_t inputSize = 0;
    std::span<const unsigned char> pending;
    std::uint64_t position = offset;
    std::uint64_t left = length;
    std::uint64_t produced = 0;
    // An unencoded body needs no more input than the output allowed, and a
    // look at a signature then reads a few bytes instead of a few KiB.
    std::size_t readSize = encoding == Encoding::Identity && maxOutput < kFirstRead
                               ? static_cast<std::size_t>(maxOutput) + 1
                               : kFirstRead;
    // Made once the first read shows how the body starts.
    std::unique_ptr<StreamDecoder> decoder;
    for (;;) {
        if (pending.empty() && left > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(readSize, left));
            if (inputSize < n) {
                input = std::make_unique_for_overwrite<unsigned char[]>(n);
                inputSize = n;
            }
            if (!source.ReadAt(position, input.get(), n))
                return DecodeStatus::ReadFailed;
            position += n;
            left -= n;
            pending = std::span<const unsigned char>(input.get(), n);
            readSize = std::min(readSize * 2, kLargestRead);
        }
        if (!decoder) {
            decoder = MakeDecoder(encoding, pending.first(std::min<std::size_t>(pending.size(), 2)));
            if (!decoder || !decoder->Ready())
                return DecodeStatus::Corrupt;
        }

        const std::uint64_t allowed = maxOutput - produced;
        const std::size_t room = allowed < output.size() ? static_cast<std::size_t>(allowed) + 1 : output.size();
        const auto slice = pending.first(std::min(pending.size(), std::max(room, kSmallestSlice)));
        const bool inputEnds = left == 0 && slice.size() == pending.size();
        const Step step = decoder->Run(slice, std::span<unsigned char>(output.data(), room), inputEnds);
        pending = pending.subspan(step.consumed);
        if (step.produced > 0) {
            const auto handOn = static_cast<std::size_t>(std::min<std::uint64_t>(step.produced, allowed));
            if (handOn > 0 && !sink(std::span<const unsigned char>(output.data(), handOn)))
                return DecodeStatus::Stopped;
            if (step.produced > allowed)
                return DecodeStatus::TooLarge;
            produced += step.produced;
        }
        if (step.state == Step::State::Ended)
            return DecodeStatus::Complete;
        if (step.state == Step::State::Failed)
            return DecodeStatus::Corrupt;
        // No progress although input was there to take, or with all input
        // taken: the stream is cut short or stuck, and waiting cannot help.
        if (step.consumed == 0 && step.produced == 0 && (!pending.empty() || left == 0))
            return DecodeStatus::Corrupt;
    }
}

namespace {

// The first bytes of a compressed body, for CompareStart: no value when the
// encoding is not one whose start can be read, or the body cannot be read.
struct Look {
    std::array<unsigned char, kStartLook> bytes;
    std::size_t size = 0;
    std::span<const unsigned char> Bytes() const { return {bytes.data(), size}; }
};

std::optional<Look> StartLook(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length)
{
    if (encoding != Encoding::Gzip && encoding != Encoding::Deflate && encoding != Encoding::Zstd)
        return std::nullopt;
    Look look;
    look.size = static_cast<std::size_t>(std::min<std::uint64_t>(length, kStartLook));
    if (look.size == 0 || !source.Holds(offset, length) || !source.ReadAt(offset, look.bytes.data(), look.size))
        return std::nullopt;
    return look;
}

StartVerdict CompareLook(Encoding encoding, std::span<const unsigned char> look, std::span<const unsigned char> prefix)
{
    if (prefix.empty())
        return StartVerdict::Undecided;
    return encoding == Encoding::Zstd ? ZstdStart::CompareFirst(look, prefix[0]) : DeflateStart::Compare(look, prefix);
}

} // namespace

StartVerdict CompareStart(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                          std::span<const unsigned char> prefix)
{
    const auto look = StartLook(encoding, source, offset, length);
    return look ? CompareLook(encoding, look->Bytes(), prefix) : StartVerdict::Undecided;
}

StartVerdict CompareStartAny(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                             std::span<const std::string_view> prefixes, const StartTest& couldStart)
{
    const auto look = StartLook(encoding, source, offset, length);
    if (!look || prefixes.empty())
        return StartVerdict::Undecided;
    // A deflate body's leading literals are a start of its own to judge.
    if (couldStart && encoding != Encoding::Zstd) {
        const auto known = DeflateStart::KnownStart(look->Bytes(), kKnownStartBytes);
        return known && !couldStart(*known) ? StartVerdict::Differs : StartVerdict::Undecided;
    }
    if (encoding == Encoding::Zstd) {
        // zstd's look tells the first byte alone: every prefix's, in one reading.
        std::array<unsigned char, 256> firsts{};
        std::size_t n = 0;
        for (const std::string_view prefix : prefixes) {
            if (prefix.empty())
                return StartVerdict::Undecided;
            const auto first = static_cast<unsigned char>(prefix[0]);
            if (std::find(firsts.begin(), firsts.begin() + static_cast<std::ptrdiff_t>(n), first) ==
                firsts.begin() + static_cast<std::ptrdiff_t>(n))
                firsts[n++] = first;
        }
        return ZstdStart::CompareFirstAny(look->Bytes(), std::span<const unsigned char>(firsts.data(), n));
    }
    for (const std::string_view prefix : prefixes) {
        const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size());
        if (CompareLook(encoding, look->Bytes(), bytes) == StartVerdict::Undecided)
            return StartVerdict::Undecided;
    }
    return StartVerdict::Differs;
}

std::vector<unsigned char> DecodedPrefix(Encoding encoding, const ByteSource& source, std::uint64_t offset,
                                         std::uint64_t length, std::size_t n)
{
    std::vector<unsigned char> prefix;
    if (n == 0)
        return prefix;
    Decode(encoding, source, offset, length, n, [&](std::span<const unsigned char> piece) {
        prefix.insert(prefix.end(), piece.begin(), piece.end());
        return prefix.size() < n;
    });
    return prefix;
}

std::optional<std::vector<unsigned char>> DecodeAll(Encoding encoding, const ByteSource& source,
                                                    std::uint64_t offset, std::uint64_t length,
                                                    std::uint64_t maxOutput)
{
    std::vector<unsigned char> body;
    const DecodeStatus status =
        Decode(encoding, source, offset, length, maxOutput, [&](std::span<const unsigned char> piece) {
            body.insert(body.end(), piece.begin(), piece.end());
            return true;
        });
    if (status != DecodeStatus::Complete)
        return std::nullopt;
    return body;
}

std::optional<std::uint64_t> DecodedSize(Encoding encoding, const ByteSource& source, std::uint64_t offset,
                                         std::uint64_t length, std::uint64_t maxOutput)
{
    std::uint64_t size = 0;
    const DecodeStatus status =
        Decode(encoding, source, offset, length, maxOutput, [&](std::span<const unsigned char> piece) {
            size += piece.size();
            return true;
        });
    if (status != DecodeStatus::Complete)
        return std::nullopt;
    return size;
}

} // namespace ContentDecoding
