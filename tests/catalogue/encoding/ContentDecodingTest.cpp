/*
 * Checks the ContentDecoding functions against bodies written by contentencoder in every wrapping:
 * EncodingOf maps header values to encodings, Decode hands decoded pieces to a sink and returns a
 * DecodeStatus, and DecodeAll, DecodedSize and DecodedPrefix build on the same decoding. The tests
 * cover round trips, output caps, a sink that stops, reads kept inside the given range, truncated,
 * corrupt and unreadable input, and memory use on decompression bombs. WatchedSource records how
 * much and which span of its bytes each decode reads, so tests can bound the reading as well as
 * the output. SampleBody gives repeatable mixed data, and Collect joins the sink's pieces while
 * returning the status through its last argument.
 */
#include "ContentDecoding.h"

#include "ContentEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace ContentDecoding {
// Names in failure messages.
void PrintTo(DecodeStatus status, std::ostream* out)
{
    // Indexed by the enum's value, so this order must match DecodeStatus's declaration or failure
    // messages name the wrong status.
    static const char* const names[] = {"Complete", "Stopped", "TooLarge", "Corrupt", "Unsupported", "ReadFailed"};
    *out << names[static_cast<int>(status)];
}
} // namespace ContentDecoding

namespace {
using namespace ContentDecoding;
using contentencoder::Wrapping;
using Bytes = std::vector<unsigned char>;

// Serves as "no cap" for maxOutput, as "never fail" for WatchedSource, and as the starting value
// of lowest so the first read always lowers it.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// A source that records what was read of it and can fail from a point on,
// as a file does that shrinks while a browser writes it.
class WatchedSource final : public ByteSource {
public:
    // Keeps a reference to bytes, so the vector must outlive the source; every test here declares
    // the vector before the source.
    explicit WatchedSource(const Bytes& bytes, std::uint64_t failFrom = kNoLimit) : bytes_(bytes), failFrom_(failFrom)
    {
    }
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override
    {
        // A read is refused as soon as its end would pass failFrom: with failFrom at half the
        // size, any read reaching into the second half fails, as a shrunken file would.
        if (offset + n > failFrom_)
            return false;
        // Only reads that are allowed update the totals and the span, which tests compare against
        // the body's range.
        bytesRead += n;
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset + n);
        // The bytes are copied through a MemoryByteSource, which applies its own end-of-data
        // check.
        return MemoryByteSource(bytes_).ReadAt(offset, buffer, n);
    }
    // Mutable because ReadAt is const, as the ByteSource interface requires.
    mutable std::uint64_t bytesRead = 0;
    mutable std::uint64_t lowest = kNoLimit;
    mutable std::uint64_t highest = 0;

private:
    const Bytes& bytes_;
    std::uint64_t failFrom_;
};

// Deterministic bytes: runs of text that compress, then noise that does not,
// so that every encoder writes several kinds of block.
Bytes SampleBody(std::size_t size, std::uint32_t seed = 1)
{
    Bytes body;
    const std::string text = "IDAT chunk of a picture in a cached response; ";
    std::uint32_t state = seed;
    while (body.size() < size) {
        state = state * 1664525u + 1013904223u;
        // The top four bits of the state choose each run: values below 8, about half the time, add
        // the 46-byte text phrase, and the rest add 700 noise bytes.
        if ((state >> 28) < 8) {
            body.insert(body.end(), text.begin(), text.end());
        } else {
            for (int i = 0; i < 700; ++i) {
                state = state * 1664525u + 1013904223u;
                body.push_back(static_cast<unsigned char>(state >> 24));
            }
        }
    }
    // The last run usually overshoots, so the body is cut to exactly size bytes.
    body.resize(size);
    return body;
}

Bytes Collect(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
              std::uint64_t maxOutput, DecodeStatus& status)
{
    Bytes out;
    // Returning true tells Decode to go on; every piece must be non-empty, so an empty piece
    // counts as a failure.
    status = Decode(encoding, source, offset, length, maxOutput, [&](std::span<const unsigned char> piece) {
        EXPECT_FALSE(piece.empty());
        out.insert(out.end(), piece.begin(), piece.end());
        return true;
    });
    return out;
}

struct Coding {
    Wrapping wrapping;
    Encoding encoding;
    const char* name;
};

// Every wrapping under the encoding it belongs to, and gzip and deflate under
// each other's names, as servers send them.
const Coding kCodings[] = {
    {Wrapping::Gzip, Encoding::Gzip, "gzip"},
    {Wrapping::Zlib, Encoding::Deflate, "zlib deflate"},
    {Wrapping::RawDeflate, Encoding::Deflate, "raw deflate"},
    {Wrapping::Brotli, Encoding::Brotli, "br"},
    {Wrapping::Zstd, Encoding::Zstd, "zstd"},
    {Wrapping::Zlib, Encoding::Gzip, "zlib deflate sent as gzip"},
    {Wrapping::RawDeflate, Encoding::Gzip, "raw deflate sent as gzip"},
    {Wrapping::Gzip, Encoding::Deflate, "gzip sent as deflate"},
};

// Values are trimmed of spaces and tabs and matched without regard to case; blank means Identity,
// x-gzip is an alias, and near misses, lists of encodings and unknown names are all Unsupported.
TEST(ContentDecoding, NamesEncodingsOfContentEncodingValues)
{
    const struct {
        const char* value;
        Encoding expected;
    } cases[] = {
        {"", Encoding::Identity},          {"identity", Encoding::Identity}, {" \t", Encoding::Identity},
        {"gzip", Encoding::Gzip},          {"x-gzip", Encoding::Gzip},       {" GZip\t", Encoding::Gzip},
        {"deflate", Encoding::Deflate},    {"br", Encoding::Brotli},         {"BR", Encoding::Brotli},
        {"zstd", Encoding::Zstd},          {"dcb", Encoding::Unsupported},   {"dcz", Encoding::Unsupported},
        {"gzip, br", Encoding::Unsupported}, {"compress", Encoding::Unsupported},
        {"brotli", Encoding::Unsupported}, {"gzi", Encoding::Unsupported},   {"x-deflate", Encoding::Unsupported},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodingOf(c.value), c.expected) << '"' << c.value << '"';
}

TEST(ContentDecoding, RoundTripsEachEncodingWithinItsRange)
{
    const Bytes body = SampleBody(300 * 1024);
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        // The body sits between bytes that belong to other records of the file.
        const Bytes encoded = contentencoder::Encode(coding.wrapping, body);
        // Made at its full size: inserting after the first 37 bytes makes
        // GCC 12 at -O3 warn of a copy out of bounds.
        Bytes file(37 + encoded.size() + 50, 0xEE);
        // The 0xEE filler stands for neighbouring records; lowest and highest below then prove
        // that decoding read nothing outside [37, 37 + encoded size).
        std::copy(encoded.begin(), encoded.end(), file.begin() + 37);
        const WatchedSource source(file);

        DecodeStatus status{};
        EXPECT_EQ(Collect(coding.encoding, source, 37, encoded.size(), kNoLimit, status), body);
        EXPECT_EQ(status, DecodeStatus::Complete);
        EXPECT_GE(source.lowest, 37u);
        EXPECT_LE(source.highest, 37 + encoded.size());
        // A cap equal to the body's size still succeeds, so the cap is inclusive.
        EXPECT_EQ(DecodeAll(coding.encoding, source, 37, encoded.size(), body.size()), body);
        EXPECT_EQ(DecodedSize(coding.encoding, source, 37, encoded.size(), body.size()), body.size());
        // An empty body compressed is an empty body.
        const Bytes empty = contentencoder::Encode(coding.wrapping, {});
        // An encoded empty body decodes with a cap of 0, since producing no output never exceeds
        // it.
        EXPECT_EQ(DecodeAll(coding.encoding, MemoryByteSource(empty), 0, empty.size(), 0), Bytes{});
    }
    const WatchedSource plain(body);
    // Identity hands back the raw range: offset 10, length 1000 gives body bytes 10 to 1009.
    EXPECT_EQ(DecodeAll(Encoding::Identity, plain, 10, 1000, kNoLimit), Bytes(body.begin() + 10, body.begin() + 1010));
}

TEST(ContentDecoding, AnEmptyRangeIsAnEmptyBodyWhateverTheEncoding)
{
    const Bytes nothing;
    // A zero-length range is accepted as empty even for compressed encodings, with no stream
    // header needed.
    for (Encoding encoding : {Encoding::Identity, Encoding::Gzip, Encoding::Deflate, Encoding::Brotli, Encoding::Zstd})
        EXPECT_EQ(DecodeAll(encoding, MemoryByteSource(nothing), 0, 0, 0), Bytes{});
}

TEST(ContentDecoding, HandsOnNoMoreThanMaxOutput)
{
    const Bytes body = SampleBody(100000, 7);
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        const Bytes encoded = contentencoder::Encode(coding.wrapping, body);
        const MemoryByteSource source(encoded);
        DecodeStatus status{};
        // A cap of body.size() completes; one byte less gives TooLarge after exactly size - 1
        // bytes have been handed on; a cap of 0 hands on nothing and is also TooLarge.
        EXPECT_EQ(Collect(coding.encoding, source, 0, encoded.size(), body.size(), status), body);
        EXPECT_EQ(status, DecodeStatus::Complete);
        EXPECT_EQ(Collect(coding.encoding, source, 0, encoded.size(), body.size() - 1, status),
                  Bytes(body.begin(), body.end() - 1));
        EXPECT_EQ(status, DecodeStatus::TooLarge);
        EXPECT_EQ(Collect(coding.encoding, source, 0, encoded.size(), 0, status), Bytes{});
        EXPECT_EQ(status, DecodeStatus::TooLarge);
        // DecodeAll and DecodedSize report an overflowed cap as nullopt rather than a partial
        // result.
        EXPECT_EQ(DecodeAll(coding.encoding, source, 0, encoded.size(), body.size() - 1), std::nullopt);
        EXPECT_EQ(DecodedSize(coding.encoding, source, 0, encoded.size(), body.size() - 1), std::nullopt);
    }
}

TEST(ContentDecoding, StopsWhenTheSinkSaysSo)
{
    const Bytes body = SampleBody(300 * 1024, 3);
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        const Bytes encoded = contentencoder::Encode(coding.wrapping, body);
        int calls = 0;
        // The sink returns true on its first call and false on its second, so decoding must stop
        // there with Stopped and make no third call.
        const DecodeStatus status = Decode(coding.encoding, MemoryByteSource(encoded), 0, encoded.size(), kNoLimit,
                                           [&](std::span<const unsigned char>) { return ++calls < 2; });
        EXPECT_EQ(status, DecodeStatus::Stopped);
        EXPECT_EQ(calls, 2);
    }
}

TEST(ContentDecoding, PrefixReadsLittleOfALargeBody)
{
    // Noise, as a picture's compressed data is: the encoded body is as large
    // as the decoded one.
    Bytes body(1024 * 1024);
    // Noise does not compress, so the encoded body is about 1 MiB, and reading the whole of it
    // would exceed the 64 KiB bound checked below.
    std::uint32_t state = 9;
    for (unsigned char& byte : body) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        const Bytes encoded = contentencoder::Encode(coding.wrapping, body);
        const WatchedSource source(encoded);
        EXPECT_EQ(DecodedPrefix(coding.encoding, source, 0, encoded.size(), 33),
                  Bytes(body.begin(), body.begin() + 33));
        // Asking for 33 bytes must stop decoding early, reading at most 64 KiB of the source.
        EXPECT_LE(source.bytesRead, 64u * 1024) << "of " << encoded.size();
    }
    const WatchedSource plain(body);
    EXPECT_EQ(DecodedPrefix(Encoding::Identity, plain, 0, body.size(), 8), Bytes(body.begin(), body.begin() + 8));
    EXPECT_LE(plain.bytesRead, 64u * 1024);
    // A range of 5 bytes gives only 5 when 8 are asked for, and asking for 0 gives an empty
    // result.
    EXPECT_EQ(DecodedPrefix(Encoding::Identity, plain, 0, 5, 8), Bytes(body.begin(), body.begin() + 5));
    EXPECT_EQ(DecodedPrefix(Encoding::Identity, plain, 0, body.size(), 0), Bytes{});
}

TEST(ContentDecoding, ATruncatedBodyIsCorruptButShowsHowItStarts)
{
    const Bytes body = SampleBody(200 * 1024, 5);
    for (const Coding& coding : kCodings) {
        const Bytes encoded = contentencoder::Encode(coding.wrapping, body);
        const MemoryByteSource source(encoded);
        // Cut to one byte, to half, or short of its last byte, every stream is Corrupt, and
        // DecodeAll gives nullopt instead of partial output.
        for (const std::size_t kept : {std::size_t{1}, encoded.size() / 2, encoded.size() - 1}) {
            SCOPED_TRACE(std::string(coding.name) + ", " + std::to_string(kept) + " bytes kept");
            DecodeStatus status{};
            Collect(coding.encoding, source, 0, kept, kNoLimit, status);
            EXPECT_EQ(status, DecodeStatus::Corrupt);
            EXPECT_EQ(DecodeAll(coding.encoding, source, 0, kept, kNoLimit), std::nullopt);
        }
        // Only its checksum is missing: everything before it still decodes.
        EXPECT_EQ(DecodedPrefix(coding.encoding, source, 0, encoded.size() - 1, 8),
                  Bytes(body.begin(), body.begin() + 8))
            << coding.name;
    }
}

Bytes WithByte(Bytes bytes, std::ptrdiff_t at, unsigned char value)
{
    // A negative position counts from the end: -1 is the last byte, and -8 the eighth from last
    // (the first byte of gzip's CRC-32 trailer).
    bytes[static_cast<std::size_t>(at < 0 ? static_cast<std::ptrdiff_t>(bytes.size()) + at : at)] = value;
    return bytes;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A zstd skippable frame of size bytes (magic 0x184D2A50 + low).
Bytes Skippable(std::size_t size, unsigned char low = 0)
{
    // The magic is stored little-endian, so low must stay within 0 to 0xF; the four size bytes
    // follow, also little-endian, then size filler bytes.
    Bytes frame = {static_cast<unsigned char>(0x50 + low), 0x2a, 0x4d, 0x18};
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<unsigned char>(size >> shift));
    frame.resize(frame.size() + size, 0xEE);
    return frame;
}

Bytes FirstBytes(Bytes bytes, std::size_t n)
{
    bytes.resize(n);
    return bytes;
}

Bytes Repeated(const Bytes& bytes, int times)
{
    Bytes all;
    // Concat takes its first argument by value, so each pass copies all; the cost is fine for the
    // small inputs used here.
    for (int i = 0; i < times; ++i)
        all = Concat(all, bytes);
    return all;
}

TEST(ContentDecoding, TellsCorruptFromValidInput)
{
    const Bytes body = SampleBody(5000, 11);
    const Bytes gzip = contentencoder::Encode(Wrapping::Gzip, body);
    const Bytes zlib = contentencoder::Encode(Wrapping::Zlib, body);
    const Bytes zstd = contentencoder::Encode(Wrapping::Zstd, body);
    const Bytes junk = {'<', 'h', 't', 'm', 'l', '>'};
    // A zstd frame of one raw byte 'x' whose header asks for a window of
    // 2^(10 + exponent) bytes: one larger than the web's 8 MiB is refused
    // rather than allocated (zstd itself would allow up to 128 MiB).
    const auto zstdWindow = [](unsigned char exponent) {
        // The window exponent goes in the top bits of the byte after the frame descriptor;
        // exponent 13 gives 2^23 bytes (8 MiB) and is accepted, 14 gives 16 MiB and is refused.
        return Bytes{0x28, 0xb5, 0x2f, 0xfd, 0x00, static_cast<unsigned char>(exponent << 3), 0x09, 0x00, 0x00, 'x'};
    };
    const struct {
        const char* name;
        Encoding encoding;
        Bytes input;
        DecodeStatus expected;
        Bytes decoded = {};  // when Complete
    } cases[] = {
        {"gzip, CRC wrong", Encoding::Gzip, WithByte(gzip, -8, gzip[gzip.size() - 8] ^ 1), DecodeStatus::Corrupt},
        {"gzip, size wrong", Encoding::Gzip, WithByte(gzip, -1, gzip.back() ^ 1), DecodeStatus::Corrupt},
        {"gzip, unknown method", Encoding::Gzip, WithByte(gzip, 2, 7), DecodeStatus::Corrupt},
        {"zlib, Adler-32 wrong", Encoding::Deflate, WithByte(zlib, -1, zlib.back() ^ 1), DecodeStatus::Corrupt},
        {"zlib, preset dictionary", Encoding::Deflate, {0x78, 0xbb, 0, 0, 0, 1, 3, 0}, DecodeStatus::Corrupt},
        {"deflate, reserved block type", Encoding::Deflate, {0x07, 0, 0}, DecodeStatus::Corrupt},
        {"brotli, padding bits set", Encoding::Brotli, {0xff, 0xff, 0xff, 0xff}, DecodeStatus::Corrupt},
        {"zstd, content checksum wrong", Encoding::Zstd, WithByte(zstd, -1, zstd.back() ^ 1), DecodeStatus::Corrupt},
        {"zstd, not a frame", Encoding::Zstd, junk, DecodeStatus::Corrupt},
        {"zstd, 16 MiB window", Encoding::Zstd, zstdWindow(14), DecodeStatus::Corrupt},
        {"zstd, 8 MiB window", Encoding::Zstd, zstdWindow(13), DecodeStatus::Complete, {'x'}},
        {"gzip, then other bytes", Encoding::Gzip, Concat(gzip, junk), DecodeStatus::Complete, body},
        {"zstd, then other bytes", Encoding::Zstd, Concat(zstd, junk), DecodeStatus::Complete, body},
        {"br, then other bytes", Encoding::Brotli, Concat(contentencoder::Encode(Wrapping::Brotli, body), junk),
         DecodeStatus::Complete, body},
        // Skippable frames before the first frame are passed over, up to a bound.
        {"zstd after a skippable frame", Encoding::Zstd, Concat(Skippable(20, 0xF), zstd), DecodeStatus::Complete, body},
        {"zstd after an empty skippable frame", Encoding::Zstd, Concat(Skippable(0), zstd), DecodeStatus::Complete, body},
        {"zstd after a skippable header across the first read", Encoding::Zstd,
         Concat(Concat(Skippable(4084), Skippable(3)), zstd), DecodeStatus::Complete, body},
        {"zstd after 16 skippable frames", Encoding::Zstd, Concat(Repeated(Skippable(1), 16), zstd),
         DecodeStatus::Complete, body},
        {"zstd after 17 skippable frames", Encoding::Zstd, Concat(Repeated(Skippable(1), 17), zstd),
         DecodeStatus::Corrupt},
        {"zstd after 1 MiB skipped", Encoding::Zstd, Concat(Skippable(1 << 20), zstd), DecodeStatus::Complete, body},
        {"zstd after 1 MiB and a byte skipped", Encoding::Zstd, Concat(Skippable((1 << 20) + 1), zstd),
         DecodeStatus::Corrupt},
        {"only a skippable frame", Encoding::Zstd, Skippable(5), DecodeStatus::Complete, {}},
        {"a skippable frame cut short", Encoding::Zstd, FirstBytes(Skippable(5), 12),
         DecodeStatus::Corrupt},
        {"a skippable header cut short", Encoding::Zstd, FirstBytes(Skippable(0), 6),
         DecodeStatus::Corrupt},
        {"zstd magic cut short after a skippable frame", Encoding::Zstd, Concat(Skippable(0), FirstBytes(zstd, 2)),
         DecodeStatus::Corrupt},
    };
    // Each input is decoded in full; for cases expected to complete, the output is compared too,
    // which shows that bytes after a complete stream are ignored and that skipped frames add
    // nothing to the output.
    for (const auto& c : cases) {
        DecodeStatus status{};
        const Bytes out = Collect(c.encoding, MemoryByteSource(c.input), 0, c.input.size(), kNoLimit, status);
        EXPECT_EQ(status, c.expected) << c.name;
        if (c.expected == DecodeStatus::Complete) {
            EXPECT_EQ(out, c.decoded) << c.name;
        }
    }
}

TEST(ContentDecoding, ReportsRangesItCannotRead)
{
    const Bytes body = SampleBody(200 * 1024, 13);
    const Bytes gzip = contentencoder::Encode(Wrapping::Gzip, body);
    const WatchedSource whole(gzip);
    // This source refuses any read ending past half of the gzip stream, so decoding starts but
    // fails partway through.
    const WatchedSource shrunk(gzip, gzip.size() / 2);
    const struct {
        const char* name;
        Encoding encoding;
        const WatchedSource& source;
        std::uint64_t offset;
        std::uint64_t length;
        DecodeStatus expected;
    } cases[] = {
        {"past the end", Encoding::Gzip, whole, 0, gzip.size() + 1, DecodeStatus::ReadFailed},
        {"starting past the end", Encoding::Identity, whole, gzip.size() + 1, 0, DecodeStatus::ReadFailed},
        {"wrapping around", Encoding::Gzip, whole, 2, kNoLimit, DecodeStatus::ReadFailed},
        {"a file that shrank", Encoding::Gzip, shrunk, 0, gzip.size(), DecodeStatus::ReadFailed},
        {"an unsupported encoding", Encoding::Unsupported, whole, 0, gzip.size(), DecodeStatus::Unsupported},
    };
    for (const auto& c : cases) {
        // Sources are shared between cases and bytesRead only grows, so the count before each case
        // is kept to measure that case alone.
        const std::uint64_t readBefore = c.source.bytesRead;
        bool called = false;
        const DecodeStatus status = Decode(c.encoding, c.source, c.offset, c.length, kNoLimit,
                                           [&](std::span<const unsigned char>) { return called = true; });
        EXPECT_EQ(status, c.expected) << c.name;
        // An unsupported encoding must be refused before reading anything or calling the sink.
        if (c.expected == DecodeStatus::Unsupported) {
            EXPECT_FALSE(called || c.source.bytesRead != readBefore) << c.name;
        }
    }
}

long PeakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size in KiB on Linux; it never falls, so a difference of two
    // readings bounds the growth between them.
    return usage.ru_maxrss;
}

TEST(ContentDecoding, StopsABombAtMaxOutputWithLittleMemory)
{
    constexpr std::uint64_t kLimit = 1024 * 1024;
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        // A few MiB decode in full (the bombs are real streams) ...
        const Bytes small = contentencoder::Zeros(coding.wrapping, 5);
        // Zeros(wrapping, n) compresses n MiB of zero bytes; 5 MiB decode in full when no cap is
        // given.
        EXPECT_EQ(DecodedSize(coding.encoding, MemoryByteSource(small), 0, small.size(), kNoLimit), 5 * kLimit);

        // ... 1 GiB is cut off at the limit, having read little of it.
        const Bytes bomb = contentencoder::Zeros(coding.wrapping, 1024);
        const WatchedSource source(bomb);
        const long peakBefore = PeakResidentKiB();
        std::uint64_t handedOn = 0;
        bool allZero = true;
        const DecodeStatus status =
            Decode(coding.encoding, source, 0, bomb.size(), kLimit, [&](std::span<const unsigned char> piece) {
                handedOn += piece.size();
                allZero = allZero && std::all_of(piece.begin(), piece.end(), [](unsigned char b) { return b == 0; });
                return true;
            });
        EXPECT_EQ(status, DecodeStatus::TooLarge);
        // Exactly the cap, 1 MiB, is handed on, all of it zero bytes, before TooLarge.
        EXPECT_EQ(handedOn, kLimit);
        EXPECT_TRUE(allZero);
        // At most 1/64 of the compressed bomb, or 64 KiB when that is larger, may be read before
        // decoding stops.
        EXPECT_LE(source.bytesRead, std::max<std::uint64_t>(bomb.size() / 64, 64 * 1024)) << "of " << bomb.size();
        // Peak memory may grow by less than 48 MiB, so decoding must not hold the whole output or
        // a large window.
        EXPECT_LT(PeakResidentKiB() - peakBefore, 48 * 1024);
        // Under the same cap DecodeAll gives no partial result.
        EXPECT_EQ(DecodeAll(coding.encoding, source, 0, bomb.size(), kLimit), std::nullopt);
    }
}

} // namespace
