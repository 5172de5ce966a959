/*
 * Compresses byte buffers with zlib, Brotli or zstd, wrapped behind one Compressor interface whose
 * Feed flushes each piece of input. Encode builds a fresh compressor for one call and finishes it.
 * Zeros feeds at most three MiB of zeros, repeats the second compressed piece for every later MiB,
 * and for gzip and zlib adds the header and trailer itself, with checksums combined
 * arithmetically. Library failures become std::runtime_error through Fail.
 */
#include "ContentEncoder.h"

#define ZLIB_CONST
#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <stdexcept>

namespace contentencoder {
namespace {

constexpr std::size_t kMebibyte = 1024 * 1024;
constexpr int kBrotliQuality = 5;

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(std::string("content encoder: ") + what); }

void Append(std::vector<unsigned char>& to, std::span<const unsigned char> bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

void AppendLittle32(std::vector<unsigned char>& to, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        to.push_back(static_cast<unsigned char>(value >> shift));
}

int WindowBits(Wrapping wrapping)
{
    // By zlib's convention, 16 + MAX_WBITS asks for a gzip wrapper, MAX_WBITS for a zlib wrapper
    // and -MAX_WBITS for raw deflate.
    return wrapping == Wrapping::Gzip ? 16 + MAX_WBITS : wrapping == Wrapping::Zlib ? MAX_WBITS : -MAX_WBITS;
}

// A compressor fed in pieces, each flushed to a byte boundary.
class Compressor {
public:
    virtual ~Compressor() = default;
    virtual std::vector<unsigned char> Feed(std::span<const unsigned char> bytes, bool finish) = 0;
};

class Deflater final : public Compressor {
public:
    Deflater(int windowBits, int level)
    {
        if (deflateInit2(&stream_, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            Fail("deflateInit2");
    }
    ~Deflater() override { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    std::vector<unsigned char> Feed(std::span<const unsigned char> bytes, bool finish) override
    {
        std::vector<unsigned char> out;
        unsigned char buffer[16384];
        stream_.next_in = bytes.data();
        stream_.avail_in = static_cast<uInt>(bytes.size());
        int result = Z_OK;
        // The loop repeats while the 16 KiB buffer comes back full, meaning more output may be
        // pending. When finishing, it also keeps going until deflate reports Z_STREAM_END.
        do {
            stream_.next_out = buffer;
            stream_.avail_out = sizeof buffer;
            // Z_FULL_FLUSH ends each piece on a byte boundary, which Zeros needs so that its
            // pieces can be joined.
            result = deflate(&stream_, finish ? Z_FINISH : Z_FULL_FLUSH);
            if (result == Z_STREAM_ERROR)
                Fail("deflate");
            Append(out, std::span<const unsigned char>(buffer, sizeof buffer - stream_.avail_out));
        } while (stream_.avail_out == 0 || (finish && result != Z_STREAM_END));
        return out;
    }

private:
    z_stream stream_{};
};

class BrotliCompressor final : public Compressor {
public:
    BrotliCompressor() : state_(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr))
    {
        if (!state_ || !BrotliEncoderSetParameter(state_.get(), BROTLI_PARAM_QUALITY, kBrotliQuality))
            Fail("BrotliEncoderCreateInstance");
    }
    std::vector<unsigned char> Feed(std::span<const unsigned char> bytes, bool finish) override
    {
        std::vector<unsigned char> out;
        std::size_t availableIn = bytes.size();
        const std::uint8_t* nextIn = bytes.data();
        const BrotliEncoderOperation operation = finish ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_FLUSH;
        // The loop continues while input remains, the encoder still has output, or, when
        // finishing, the stream is not yet closed.
        do {
            std::uint8_t buffer[16384];
            std::size_t availableOut = sizeof buffer;
            std::uint8_t* nextOut = buffer;
            if (!BrotliEncoderCompressStream(state_.get(), operation, &availableIn, &nextIn, &availableOut, &nextOut,
                                             nullptr))
                Fail("BrotliEncoderCompressStream");
            Append(out, std::span<const unsigned char>(buffer, sizeof buffer - availableOut));
        } while (availableIn > 0 || BrotliEncoderHasMoreOutput(state_.get()) ||
                 (finish && !BrotliEncoderIsFinished(state_.get())));
        return out;
    }

private:
    struct Destroy {
        void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
    };
    std::unique_ptr<BrotliEncoderState, Destroy> state_;
};

class ZstdCompressor final : public Compressor {
public:
    explicit ZstdCompressor(bool checksum) : context_(ZSTD_createCCtx())
    {
        if (!context_ || ZSTD_isError(ZSTD_CCtx_setParameter(context_.get(), ZSTD_c_checksumFlag, checksum ? 1 : 0)))
            Fail("ZSTD_createCCtx");
    }
    std::vector<unsigned char> Feed(std::span<const unsigned char> bytes, bool finish) override
    {
        std::vector<unsigned char> out;
        ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
        std::size_t left = 0;
        do {
            unsigned char buffer[16384];
            ZSTD_outBuffer output{buffer, sizeof buffer, 0};
            // The return value is the number of bytes still to flush; the loop ends when it
            // reaches 0.
            left = ZSTD_compressStream2(context_.get(), &output, &input, finish ? ZSTD_e_end : ZSTD_e_flush);
            if (ZSTD_isError(left))
                Fail("ZSTD_compressStream2");
            Append(out, std::span<const unsigned char>(buffer, output.pos));
        } while (left != 0);
        return out;
    }

private:
    struct Free {
        void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
    };
    std::unique_ptr<ZSTD_CCtx, Free> context_;
};

} // namespace

// Each call uses a new compressor, so one output never depends on another.
std::vector<unsigned char> Encode(Wrapping wrapping, std::span<const unsigned char> bytes)
{
    switch (wrapping) {
    case Wrapping::Gzip:
    case Wrapping::Zlib:
    case Wrapping::RawDeflate:
        return Deflater(WindowBits(wrapping), Z_DEFAULT_COMPRESSION).Feed(bytes, true);
    case Wrapping::Brotli:
        return BrotliCompressor().Feed(bytes, true);
    case Wrapping::Zstd:
        return ZstdCompressor(true).Feed(bytes, true);
    }
    // This is only reached for a value outside the enum.
    Fail("unknown wrapping");
}

std::vector<unsigned char> Zeros(Wrapping wrapping, std::uint32_t mebibytes)
{
    // gzip and zlib wrap a raw stream here, so that their checksums can be
    // those of the whole rather than of the MiBs compressed.
    std::unique_ptr<Compressor> compressor;
    // gzip, zlib and raw deflate all compress raw deflate here at the best level. The wrappers are
    // written by hand below.
    if (wrapping != Wrapping::Brotli && wrapping != Wrapping::Zstd)
        compressor = std::make_unique<Deflater>(-MAX_WBITS, Z_BEST_COMPRESSION);
    else if (wrapping == Wrapping::Brotli)
        compressor = std::make_unique<BrotliCompressor>();
    else
        compressor = std::make_unique<ZstdCompressor>(false);

    const std::vector<unsigned char> zeros(kMebibyte, 0);
    // The first MiB differs (no history yet); the second is the one repeated,
    // and the third shows that it does repeat.
    std::vector<std::vector<unsigned char>> pieces;
    // For example, 5 MiB compresses only three pieces.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(mebibytes, 3); ++i)
        pieces.push_back(compressor->Feed(zeros, false));
    const std::vector<unsigned char> tail = compressor->Feed({}, true);
    // Only checked above 3 MiB, since up to 3 MiB every piece is used as compressed.
    if (mebibytes > 3 && pieces[1] != pieces[2])
        Fail("the compressor does not repeat itself");

    std::vector<unsigned char> stream;
    if (wrapping == Wrapping::Gzip)
        Append(stream, std::vector<unsigned char>{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3});
    else if (wrapping == Wrapping::Zlib)
        Append(stream, std::vector<unsigned char>{0x78, 0xda});
    // For 5 MiB the order is piece 0, then piece 1 four times, then the tail. For 0 MiB the stream
    // is the tail alone, and pieces is never indexed.
    for (std::uint32_t i = 0; i < mebibytes; ++i)
        Append(stream, pieces[mebibytes > 3 ? std::min<std::uint32_t>(i, 1) : i]);
    Append(stream, tail);

    if (wrapping == Wrapping::Gzip || wrapping == Wrapping::Zlib) {
        uLong crc = crc32(0, nullptr, 0);
        uLong adler = adler32(0, nullptr, 0);
        const uLong crcOfMebibyte = crc32(crc, zeros.data(), static_cast<uInt>(zeros.size()));
        const uLong adlerOfMebibyte = adler32(adler, zeros.data(), static_cast<uInt>(zeros.size()));
        // Each pass appends the checksum of one more MiB of zeros, so the result equals the
        // checksum of the whole without hashing it.
        for (std::uint32_t i = 0; i < mebibytes; ++i) {
            crc = crc32_combine(crc, crcOfMebibyte, kMebibyte);
            adler = adler32_combine(adler, adlerOfMebibyte, kMebibyte);
        }
        if (wrapping == Wrapping::Gzip) {
            AppendLittle32(stream, static_cast<std::uint32_t>(crc));
            // gzip stores the length modulo 2^32, so 4096 MiB is stored as 0.
            AppendLittle32(stream, static_cast<std::uint32_t>(std::uint64_t{mebibytes} * kMebibyte));
        } else {
            // The zlib trailer holds Adler-32 big-endian, unlike gzip's little-endian fields.
            for (int shift = 24; shift >= 0; shift -= 8)
                stream.push_back(static_cast<unsigned char>(adler >> shift));
        }
    }
    return stream;
}

} // namespace contentencoder
