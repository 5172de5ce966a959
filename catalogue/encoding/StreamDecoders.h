#pragma once
// The decoders behind ContentDecoding: one a Content-Encoding, each taking
// input and giving output in pieces of the caller's choosing. zlib is linked;
// Brotli and zstd are loaded when a body first needs them (EncodingLibraries).

#include "ContentDecoding.h"

#include <cstddef>
#include <memory>
#include <span>

namespace ContentDecoding {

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

// A decoder for encoding, told from the body's first two bytes where the
// encoding leaves the wrapper open (gzip, zlib or raw deflate); null for
// Unsupported. Brotli and zstd need their libraries loaded (DecoderLoaded).
std::unique_ptr<StreamDecoder> MakeDecoder(Encoding encoding, std::span<const unsigned char> head);

} // namespace ContentDecoding
