#include "StreamDecoders.h"

#include "DeflateStart.h"
#include "EncodingLibraries.h"
#include "ByteOrder.h"
#include "ZstdStart.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace ContentDecoding {
namespace {

// zstd bodies on the web keep to an 8 MiB window; a frame asking for a larger
// one would make us allocate whatever its header says, so it is refused.
constexpr int kZstdWindowLogMax = 23;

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
    BrotliDecoder() : state_(Brotli().CreateInstance(nullptr, nullptr, nullptr)) {}
    bool Ready() const override { return state_ != nullptr; }
    Step Run(std::span<const unsigned char> in, std::span<unsigned char> out, bool) override
    {
        std::size_t availableIn = in.size();
        const std::uint8_t* nextIn = in.data();
        std::size_t availableOut = out.size();
        std::uint8_t* nextOut = out.data();
        const BrotliDecoderResult result =
            Brotli().DecompressStream(state_.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        Step step{in.size() - availableIn, out.size() - availableOut, Step::State::Going};
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            step.state = Step::State::Ended;
        else if (result == BROTLI_DECODER_RESULT_ERROR)
            step.state = Step::State::Failed;
        return step;
    }

private:
    struct Destroy {
        void operator()(BrotliDecoderState* state) const { Brotli().DestroyInstance(state); }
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
    ZstdDecoder() : context_(Zstd().createDCtx())
    {
        if (context_ && Zstd().isError(Zstd().DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kZstdWindowLogMax)))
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
            if (!ZstdStart::IsSkippableMagic(platform::LoadLe32(header_.data()))) {
                inFrame_ = true;
                break;
            }
            if (headerBytes_ < ZstdStart::SkippableHeaderBytes)
                continue;
            skipLeft_ = platform::LoadLe32(header_.data() + 4);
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
        const std::size_t result = Zstd().decompressStream(context_.get(), &output, &input);
        if (counted)
            step.consumed += input.pos;
        step.produced += output.pos;
        if (Zstd().isError(result))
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
        void operator()(ZSTD_DCtx* context) const { Zstd().freeDCtx(context); }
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

} // namespace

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

} // namespace ContentDecoding
