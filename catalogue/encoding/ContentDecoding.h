#pragma once
// Undoing an HTTP Content-Encoding on a body as a browser stored it, so that a
// picture sent compressed shows its PNG signature. Bodies come from cache files
// that anyone could have written: every call reads the source in bounded
// pieces, keeps a bounded amount of memory whatever the input, produces no
// more than it is allowed to, and ends on input that stops making progress.
//
// Decoding ends at the end of the first stream (gzip member, zstd frame); bytes
// after it are ignored and do not change the outcome, as browsers ignore them.

#include "ByteSource.h"
#include "StartVerdict.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ContentDecoding {

enum class Encoding { Identity, Gzip, Deflate, Brotli, Zstd, Unsupported };

// The encoding a Content-Encoding value names, without regard to case or the
// spaces around it: "" and "identity" -> Identity; "gzip" and "x-gzip";
// "deflate"; "br"; "zstd". Anything else, a list of several included, is
// Unsupported (shared-dictionary bodies cannot be decoded without it).
Encoding EncodingOf(std::string_view contentEncodingValue);

enum class DecodeStatus {
    Complete,     // the whole body was decoded and handed on
    Stopped,      // the sink asked to stop
    TooLarge,     // more than maxOutput decoded bytes; the first maxOutput were handed on
    Corrupt,      // not a valid stream of that encoding, or cut short
    Unsupported,  // Encoding::Unsupported
    ReadFailed,   // the range is not within the source, or reading it failed
    NoDecoder,    // the encoding's library cannot be loaded (DecoderLoaded says why)
};

// Loads, once for the process, the library that decodes encoding where it has
// one of its own (Brotli, zstd), the first time it is needed; false, with
// *why naming the Debian package to install, when it cannot be loaded.
// Always true for the encodings zlib decodes and for Unsupported.
bool DecoderLoaded(Encoding encoding, std::string* why = nullptr);

// Receives the decoded body in pieces; returns false to stop.
using Sink = std::function<bool(std::span<const unsigned char>)>;

// Streams the decoded body of [offset, offset + length) of source to sink.
// The sink never receives more than maxOutput bytes in all. Gzip and deflate
// bodies are told apart by their first bytes (a gzip header, a zlib header, or
// else raw deflate), since servers mix the two up. An empty body decodes to
// nothing whatever its encoding, as for a response that has none.
DecodeStatus Decode(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                    std::uint64_t maxOutput, const Sink& sink);

// Whether the body in [offset, offset + length) of source can decode to
// something starting with prefix, told from its first few hundred bytes
// without decoding it (see StartVerdict.h): gzip, deflate and zstd bodies
// only; any other encoding, or a body that cannot be read, is Undecided.
StartVerdict CompareStart(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                          std::span<const unsigned char> prefix);

// Whether a body whose decoded form starts with the given bytes (however few)
// could still be what is looked for.
using StartTest = std::function<bool(std::span<const unsigned char>)>;

// The same for several prefixes: Differs only when the body can start with
// none of them. Given couldStart, a deflate body is judged by it instead, on
// the bytes its first block's leading literals give (couldStart must then
// accept every start that one of the prefixes allows, and may refuse more:
// text that is none of them, read further than a prefix reaches).
StartVerdict CompareStartAny(Encoding encoding, const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                             std::span<const std::string_view> prefixes, const StartTest& couldStart = {});

// The first n decoded bytes (fewer when the body is shorter, or when it turns
// out corrupt after them: a body cut short still shows how it starts). Decodes
// at most one byte past them, and reads little more input than they take: the
// first read is a few KiB, or n + 1 bytes of an unencoded body.
std::vector<unsigned char> DecodedPrefix(Encoding encoding, const ByteSource& source, std::uint64_t offset,
                                         std::uint64_t length, std::size_t n);

// The whole decoded body, or no value when it cannot be decoded or is longer
// than maxOutput.
std::optional<std::vector<unsigned char>> DecodeAll(Encoding encoding, const ByteSource& source,
                                                    std::uint64_t offset, std::uint64_t length,
                                                    std::uint64_t maxOutput);

// The decoded size, keeping nothing of the body; no value as for DecodeAll.
std::optional<std::uint64_t> DecodedSize(Encoding encoding, const ByteSource& source, std::uint64_t offset,
                                         std::uint64_t length, std::uint64_t maxOutput);

} // namespace ContentDecoding
