#include "ContentDecoding.h"

#include "AsciiText.h"
#include "DeflateStart.h"
#include "LittleEndian.h"
#include "ZstdStart.h"

#define ZLIB_CONST
#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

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
// zstd bodies on the web keep to an 8 MiB window; a frame asking for a larger
// one would make us allocate whatever its header says, so it is refused.
constexpr int kZstdWindowLogMax = 23;

// One step of a decoder: how much of the input it took, how much output it
// wrote, and whether the stream has ended or turned out invalid.
struct Step {
    enum class State { Going, Ended, Failed };
    std::size_t consumed = 0;
    std::size_t produced = 0;
    State state = State::Going;
};

class StreamDecoder {
public:
    StreamDecoder() = default;
    virtual ~StreamDecoder() = default;
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // False when the library could not set itself up (no memory).
    virtual bool Ready() const = 0;
    // Decodes from in into out; inputEnds says that no input follows in.
    virtual Step Run(std::span<const unsigned char> in, std::span<unsigned char> out, bool inputEnds) = 0;
};

class IdentityDecoder final : public StreamDecoder {
public:
    bool Ready() const override { return true; }
    Step Run(std::span<const unsigned char> in, std::span<unsigned char> out, bool inputEnds) override
    {
        const std::size_t n = std::min(in.size(), out.size());
        std::copy_n(in.begin(), n, out.begin());
        return {n, n, inputEnds && n == in.size() ? Step::State::Ended : Step::State::Going};
    }
};

// gzip, zlib and raw deflate: one inflater, told which wrapper to expect.
class InflateDecoder final : public StreamDecoder {
public:
    explicit InflateDecoder(int windowBits) : ready_(inflateInit2(&stream_, windowBits) == Z_OK) {}
    ~InflateDecoder() override
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    bool Ready() const override { return ready_; }
    Step Run(std::span<const unsigned char> in, std::span<unsigned char> out, bool) override
    {
        stream_.next_in = in.data();
        stream_.avail_in = static_cast<uInt>(in.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&stream_, Z_NO_FLUSH);
        Step step{in.size() - stream_.avail_in, out.size() - stream_.avail_out, Step::State::Going};
        if (result == Z_STREAM_END)
            step.state = Step::State::Ended;
        // Z_BUF_ERROR only says that no progress was possible: the caller
        // decides whether more input can still come.
        else if (result != Z_OK && result != Z_BUF_ERROR)
            step.state = Step::State::Failed;
        return step;
    }

private:
    z_stream stream_{};
    bool ready_;
};

class BrotliDecoder final : public StreamDecoder {
public:
    BrotliDecoder() : state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
    bool Ready() const override { return state_ != nullptr; }
    Step Run(std::span<const unsigned char> in, std::span<unsigned char> out, bool) override
    {
        std::size_t availableIn = in.size();
        const std::uint8_t* nextIn = in.data();
        std::size_t availableOut = out.size();
        std::uint8_t* nextOut = out.data();
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state_.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        Step step{in.size() - availableIn, out.size() - availableOut, Step::State::Going};
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            step.state = Step::State::Ended;
        else if (result == BROTLI_DECODER_RESULT_ERROR)
            step.state = Step::State::Failed;
        return step;
    }

private:
    struct Destroy {
        void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
    };
    std::unique_ptr<BrotliDecoderState, Destroy> state_;
};

// Decodes the body's first frame, passing over the skippable frames before
// it (libzstd's streaming call ends at a skippable frame's end as at any
// other frame's, having given nothing). Their headers are gathered here, a
// byte at a time if need be, and a frame's magic number handed on to libzstd
// once it is known not to be a skippable frame's.
class ZstdDecoder final : public StreamDecoder {
public:
    ZstdDecoder() : context_(ZSTD_createDCtx())
    {
        if (context_ && ZSTD_isError(ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kZstdWindowLogMax)))
            context_.reset();
    }
    bool Ready() const override { return context_ != nullptr; }
    Step Run(std::span<const unsigned char> in, std::span<unsigned char> out, bool inputEnds) override
    {
        Step step;
        while (!inFrame_) {
            if (skipLeft_ > 0) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(skipLeft_, in.size() - step.consumed));
                step.consumed += n;
                skipLeft_ -= n;
                if (skipLeft_ > 0)
                    return Cut(step, inputEnds);
            }
            const std::size_t wanted = headerBytes_ >= 4 ? ZstdStart::SkippableHeaderBytes : 4;
            while (headerBytes_ < wanted && step.consumed < in.size())
                header_[headerBytes_++] = in[step.consumed++];
            if (headerBytes_ < wanted) {
                // Only skippable frames, ended where the body ends: nothing to decode.
                if (headerBytes_ == 0 && skippedFrames_ > 0 && inputEnds)
                    step.state = Step::State::Ended;
                return Cut(step, inputEnds);
            }
            if (!ZstdStart::IsSkippableMagic(LoadU32(header_.data()))) {
                inFrame_ = true;
                break;
            }
            if (headerBytes_ < ZstdStart::SkippableHeaderBytes)
                continue;
            skipLeft_ = LoadU32(header_.data() + 4);
            skippedBytes_ += skipLeft_;
            headerBytes_ = 0;
            if (++skippedFrames_ > ZstdStart::MaxSkippableFrames || skippedBytes_ > ZstdStart::MaxSkippedBytes) {
                step.state = Step::State::Failed;
                return step;
            }
        }
        // The magic number gathered above goes first.
        while (headerFed_ < headerBytes_) {
            const auto r = Decompress(std::span(header_).subspan(headerFed_, headerBytes_ - headerFed_), out, step);
            if (r.first == 0 || step.state != Step::State::Going)
                return step;
            headerFed_ += r.first;
        }
        Decompress(in.subspan(step.consumed), out.subspan(step.produced), step, true);
        return step;
    }

private:
    // Feeds in to libzstd; returns what it took and gave. Counts them into
    // step when counted (the gathered header was counted as it was taken).
    std::pair<std::size_t, std::size_t> Decompress(std::span<const unsigned char> in, std::span<unsigned char> out,
                                                   Step& step, bool counted = false)
    {
        ZSTD_inBuffer input{in.data(), in.size(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        const std::size_t result = ZSTD_decompressStream(context_.get(), &output, &input);
        if (counted)
            step.consumed += input.pos;
        step.produced += output.pos;
        if (ZSTD_isError(result))
            step.state = Step::State::Failed;
        // 0: the frame has ended and all of it has been handed out.
        else if (result == 0)
            step.state = Step::State::Ended;
        return {input.pos, output.pos};
    }

    // A skippable frame's header or bytes cut off by the body's end.
    static Step Cut(Step step, bool inputEnds)
    {
        if (inputEnds && step.state == Step::State::Going)
            step.state = Step::State::Failed;
        return step;
    }

    struct Free {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, Free> context_;
    bool inFrame_ = false;                // past the skippable frames
    std::array<unsigned char, ZstdStart::SkippableHeaderBytes> header_{};
    std::size_t headerBytes_ = 0;         // of header_, gathered
    std::size_t headerFed_ = 0;           // of header_, handed to libzstd
    std::uint64_t skipLeft_ = 0;          // of the skippable frame being passed over
    int skippedFrames_ = 0;
    std::uint64_t skippedBytes_ = 0;
};

// What a look at the start of a compressed body reads: enough for a zstd
// frame header and its literals' code, or a deflate block's code lengths
// and its first few codes after a gzip header of modest size.
constexpr std::size_t kStartLook = 512;

// The window bits that make inflate expect the wrapper the body starts with.
int InflateWindowBits(std::span<const unsigned char> head)
{
    switch (DeflateStart::WrapperOf(head)) {
    case DeflateStart::Wrapper::Gzip:
        return 16 + MAX_WBITS;
    case DeflateStart::Wrapper::Zlib:
        return MAX_WBITS;
    case DeflateStart::Wrapper::Raw:
        break;
    }
    return -MAX_WBITS;
}

std::unique_ptr<StreamDecoder> MakeDecoder(Encoding encoding, std::span<const unsigned char> head)
{
    switch (encoding) {
    case Encoding::Identity:
        return std::make_unique<IdentityDecoder>();
    case Encoding::Gzip:
    case Encoding::Deflate:
        return std::make_unique<InflateDecoder>(InflateWindowBits(head));
    case Encoding::Brotli:
        return std::make_unique<BrotliDecoder>();
    case Encoding::Zstd:
        return std::make_unique<ZstdDecoder>();
    case Encoding::Unsupported:
        break;
    }
    return nullptr;
}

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

StartVerdict CompareStart(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                          std::span<const unsigned char> prefix)
{
    if (prefix.empty() || (encoding != Encoding::Gzip && encoding != Encoding::Deflate && encoding != Encoding::Zstd))
        return StartVerdict::Undecided;
    std::array<unsigned char, kStartLook> head;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, head.size()));
    if (n == 0 || !source.Holds(offset, length) || !source.ReadAt(offset, head.data(), n))
        return StartVerdict::Undecided;
    const std::span<const unsigned char> look(head.data(), n);
    return encoding == Encoding::Zstd ? ZstdStart::CompareFirst(look, prefix[0]) : DeflateStart::Compare(look, prefix);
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
