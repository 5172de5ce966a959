// The look at a compressed body's first bytes that lets the search pass over
// pages and scripts without decoding them. What matters: it never calls a
// body different when decoding it would give the signature (a picture lost),
// on valid streams of every kind the libraries write and on damaged ones; and
// it does call ordinary text different, or it saves nothing.

#include "ContentDecoding.h"
#include "DeflateStart.h"
#include "PictureSniff.h"
#include "ZstdStart.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<unsigned char>;
using ContentDecoding::Encoding;

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t Next(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Words a page or script is made of: compresses as such bodies do.
Bytes Text(std::size_t size, std::uint32_t seed)
{
    static const char* const words[] = {"<div class=\"", "item", "\">", "</div>\n", "function", "(", ")",
                                        "{",             "}",    "return ", "var ", "const ", "\"name\": ", "0"};
    Bytes bytes;
    while (bytes.size() < size) {
        const std::string word = words[Next(seed) % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(' ');
    }
    bytes.resize(size);
    return bytes;
}

// Bytes drawn from [low, high].
Bytes Noise(std::size_t size, unsigned low, unsigned high, std::uint32_t seed)
{
    Bytes bytes(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(low + Next(seed) % (high - low + 1));
    return bytes;
}

Bytes Joined(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

enum class Wrap { Gzip, Zlib, Raw };

Bytes Deflated(const Bytes& body, Wrap wrap, int level, int strategy)
{
    z_stream stream{};
    const int windowBits = wrap == Wrap::Gzip ? 16 + MAX_WBITS : wrap == Wrap::Zlib ? MAX_WBITS : -MAX_WBITS;
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    if (wrap == Wrap::Gzip) {
        // A header with a name and a comment, as some servers write it.
        static char name[] = "page.html";
        static char comment[] = "made here";
        gz_header header{};
        header.name = reinterpret_cast<Bytef*>(name);
        header.comment = reinterpret_cast<Bytef*>(comment);
        header.hcrc = 1;
        deflateSetHeader(&stream, &header);
    }
    Bytes out(deflateBound(&stream, body.size()) + 64);
    stream.next_in = const_cast<Bytef*>(body.data());
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes Zstd(const Bytes& body, int level, bool checksum)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    Bytes out(ZSTD_compressBound(body.size()));
    const std::size_t n = ZSTD_compress2(context, out.data(), out.size(), body.data(), body.size());
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

struct Compressed {
    Encoding encoding;
    Bytes bytes;
    std::string how;
};

std::vector<Compressed> EveryWay(const Bytes& body)
{
    std::vector<Compressed> ways;
    for (const Wrap wrap : {Wrap::Gzip, Wrap::Zlib, Wrap::Raw}) {
        for (const int level : {0, 1, 6, 9}) {
            for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                ways.push_back({wrap == Wrap::Gzip ? Encoding::Gzip : Encoding::Deflate,
                                Deflated(body, wrap, level, strategy),
                                "deflate wrap " + std::to_string(static_cast<int>(wrap)) + " level " +
                                    std::to_string(level) + " strategy " + std::to_string(strategy)});
            }
        }
    }
    for (const int level : {-5, 1, 3, 9, 19})
        for (const bool checksum : {false, true})
            ways.push_back({Encoding::Zstd, Zstd(body, level, checksum), "zstd level " + std::to_string(level)});
    return ways;
}

StartVerdict Look(const Compressed& compressed)
{
    const MemoryByteSource source(compressed.bytes);
    return ContentDecoding::CompareStart(compressed.encoding, source, 0, compressed.bytes.size(), kSignature);
}

// What the search would conclude by decoding.
bool DecodesToSignature(Encoding encoding, const Bytes& bytes)
{
    const MemoryByteSource source(bytes);
    return ContentDecoding::DecodedPrefix(encoding, source, 0, bytes.size(), kSignature.size()) == kSignature;
}

TEST(CompressedStart, NeverRulesOutABodyThatDecodesToTheSignature)
{
    const std::vector<Bytes> pictures = {
        Joined(kSignature, Text(20000, 1)),
        Joined(kSignature, Noise(3000, 0, 255, 2)),
        Joined(kSignature, Bytes(5000, 0)),
        kSignature,
        // A match may start at the eighth byte, copying the sixth.
        Joined(kSignature, Bytes{0x1a, '\n', 0x1a, '\n', 0x1a, '\n'}),
    };
    for (const Bytes& body : pictures) {
        for (const Compressed& compressed : EveryWay(body)) {
            SCOPED_TRACE(compressed.how + ", body of " + std::to_string(body.size()));
            ASSERT_TRUE(DecodesToSignature(compressed.encoding, compressed.bytes));
            EXPECT_EQ(Look(compressed), StartVerdict::Undecided);
        }
    }
}

// How a picture of each kind starts; the rest of each body is noise.
std::vector<std::pair<PictureKind, Bytes>> StartsOfEveryKind()
{
    const auto text = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
    return {{PictureKind::Png, kSignature},
            {PictureKind::Jpeg, Bytes{0xFF, 0xD8, 0xFF, 0xE0}},
            {PictureKind::Gif, text("GIF89a")},
            {PictureKind::Webp, text(std::string_view("RIFF\x40\0\0\0WEBPVP8 ", 16))},
            {PictureKind::Avif, text(std::string_view("\0\0\0\x14" "ftypavif\0\0\0\0mif1", 20))},
            {PictureKind::Svg, text("<svg xmlns='http://www.w3.org/2000/svg'>")},
            {PictureKind::Svg, text("\xEF\xBB\xBF<?xml version='1.0'?><svg>")},
            {PictureKind::Svg, text("\n\t <svg>")},
            {PictureKind::Ico, Bytes{0, 0, 1, 0, 1, 0}},
            {PictureKind::Bmp, text("BM")}};
}

// Asked for every kind, the look stays exact for each: a body that decodes to
// the start of any kind's picture is never ruled out.
TEST(CompressedStart, NeverRulesOutABodyThatDecodesToAnyKindOfPicture)
{
    const std::vector<std::string_view> all = LeadingBytesOf(PictureKinds::All());
    const ContentDecoding::StartTest couldStartAny = [](std::span<const unsigned char> known) {
        return CouldStartAs(PictureKinds::All(), known);
    };
    for (const auto& [kind, start] : StartsOfEveryKind()) {
        const std::vector<std::string_view> own = LeadingBytesOf(PictureKinds::Of(kind));
        for (const Compressed& compressed : EveryWay(Joined(start, Noise(3000, 0, 255, 5)))) {
            SCOPED_TRACE(compressed.how + ", a picture of " + std::string(KindName(kind)));
            const MemoryByteSource source(compressed.bytes);
            const std::uint64_t size = compressed.bytes.size();
            EXPECT_EQ(ContentDecoding::CompareStartAny(compressed.encoding, source, 0, size, all), StartVerdict::Undecided);
            EXPECT_EQ(ContentDecoding::CompareStartAny(compressed.encoding, source, 0, size, own), StartVerdict::Undecided);
            EXPECT_EQ(ContentDecoding::CompareStartAny(compressed.encoding, source, 0, size, all, couldStartAny),
                      StartVerdict::Undecided);
        }
    }
    // A page, whose first element shows it is no SVG, is ruled out from its
    // leading literals when the look is given the rule; zstd shows only a
    // first byte, which may start an SVG.
    const std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><title>A page</title></head>";
    for (const Compressed& compressed : EveryWay(Joined(Bytes(page.begin(), page.end()), Text(3000, 9)))) {
        const MemoryByteSource source(compressed.bytes);
        const std::uint64_t size = compressed.bytes.size();
        EXPECT_EQ(ContentDecoding::CompareStartAny(compressed.encoding, source, 0, size, all, couldStartAny),
                  compressed.encoding == Encoding::Zstd ? StartVerdict::Undecided : StartVerdict::Differs)
            << compressed.how;
    }
    // Scripts still show at once that they are none of them. zstd's look asks
    // only whether the literals hold a byte that may start a picture, and text
    // holds the blanks an SVG may start with: there, only without SVG.
    const Bytes script = Joined(Bytes{'v', 'a', 'r', ' '}, Text(3000, 7));
    const std::vector<std::string_view> allButSvg = LeadingBytesOf(PictureKinds::All().Without(PictureKind::Svg));
    for (const Compressed& compressed : EveryWay(script)) {
        const MemoryByteSource source(compressed.bytes);
        const std::uint64_t size = compressed.bytes.size();
        EXPECT_EQ(ContentDecoding::CompareStartAny(compressed.encoding, source, 0, size, allButSvg), StartVerdict::Differs)
            << compressed.how;
        if (compressed.encoding != Encoding::Zstd) {
            EXPECT_EQ(ContentDecoding::CompareStartAny(compressed.encoding, source, 0, size, all), StartVerdict::Differs)
                << compressed.how;
        }
    }
}

// The start read from a deflate body's first block, literals and copies, is
// always what decoding gives, on whole streams and on cut and damaged ones
// (where decoding may fail before it gives as much: the search then finds no
// picture either way).
TEST(CompressedStart, AKnownStartIsWhatDecodingGives)
{
    std::uint32_t seed = 7;
    const std::string page = "<!DOCTYPE html>\n<html><head><title>t</title></head><body><div><div><div>";
    for (const Bytes& body : {Joined(Bytes(page.begin(), page.end()), Text(5000, 2)), Text(300, 3),
                              Joined(kSignature, Noise(2000, 0, 255, 4)), Bytes(4000, 'a')}) {
        for (const Compressed& whole : EveryWay(body)) {
            if (whole.encoding == Encoding::Zstd)
                continue;
            SCOPED_TRACE(whole.how);
            for (int trial = 0; trial < 60; ++trial) {
                Compressed damaged = whole;
                if (trial % 3 == 1)
                    damaged.bytes.resize(Next(seed) % damaged.bytes.size());
                else if (trial % 3 == 2)
                    damaged.bytes[Next(seed) % std::min<std::size_t>(damaged.bytes.size(), 200)] ^=
                        static_cast<unsigned char>(1u << (Next(seed) % 8));
                const MemoryByteSource source(damaged.bytes);
                const Bytes decoded = ContentDecoding::DecodedPrefix(damaged.encoding, source, 0, damaged.bytes.size(), 256);
                const auto known = DeflateStart::KnownStart(
                    std::span(damaged.bytes.data(), std::min<std::size_t>(damaged.bytes.size(), 512)), 256);
                if (!known)
                    continue;
                const std::size_t common = std::min(known->size(), decoded.size());
                ASSERT_TRUE(std::equal(known->begin(), known->begin() + std::ptrdiff_t(common), decoded.begin()))
                    << "trial " << trial;
                if (trial % 3 == 0) {
                    EXPECT_LE(known->size(), decoded.size());
                }
                if (trial == 0) {
                    EXPECT_GE(known->size(), std::min<std::size_t>(body.size(), 64));
                }
            }
        }
    }
}

TEST(CompressedStart, RulesOutPagesAndScripts)
{
    for (const std::size_t size : {40u, 3000u, 300000u}) {
        for (const Compressed& compressed : EveryWay(Text(size, 7))) {
            SCOPED_TRACE(compressed.how + ", text of " + std::to_string(size));
            EXPECT_EQ(Look(compressed), StartVerdict::Differs);
        }
    }
}

// zstd's look at literals asks only whether their code has a symbol for the
// first byte: bodies over alphabets either side of it show whether every
// weight of the code was read, up to the last.
TEST(CompressedStart, ZstdLiteralCodeHasExactlyTheSymbolsItGives)
{
    for (unsigned top = 0x80; top <= 0xFF; top += 3) {
        for (const int level : {1, 19}) {
            SCOPED_TRACE("bytes up to " + std::to_string(top) + ", level " + std::to_string(level));
            const Bytes body = Noise(20000, 0, top, top);
            const Bytes startsWith89 = Joined(Bytes{0x89}, body);
            const Compressed plain{Encoding::Zstd, Zstd(body, level, false), ""};
            const Compressed first89{Encoding::Zstd, Zstd(startsWith89, level, false), ""};
            EXPECT_EQ(Look(first89), StartVerdict::Undecided);
            if (top < 0x89) {
                EXPECT_EQ(Look(plain), StartVerdict::Differs);
            }
        }
    }
}

// Cut or damaged streams: whatever the look says, it must not rule out a body
// the decoder would still show the signature for.
TEST(CompressedStart, DamagedStreamsAreNeverRuledOutWrongly)
{
    std::uint32_t seed = 99;
    for (const Bytes& body : {Joined(kSignature, Text(4000, 3)), Text(4000, 4)}) {
        for (const Compressed& whole : EveryWay(body)) {
            SCOPED_TRACE(whole.how);
            for (std::size_t cut = 0; cut <= std::min<std::size_t>(whole.bytes.size(), 80); ++cut) {
                Compressed damaged = whole;
                damaged.bytes.resize(cut);
                if (Look(damaged) == StartVerdict::Differs) {
                    ASSERT_FALSE(DecodesToSignature(damaged.encoding, damaged.bytes)) << "cut at " << cut;
                }
            }
            for (int flip = 0; flip < 200; ++flip) {
                Compressed damaged = whole;
                const std::size_t at = Next(seed) % std::min<std::size_t>(damaged.bytes.size(), 160);
                damaged.bytes[at] ^= static_cast<unsigned char>(1u << (Next(seed) % 8));
                if (Look(damaged) == StartVerdict::Differs) {
                    ASSERT_FALSE(DecodesToSignature(damaged.encoding, damaged.bytes)) << "bit flipped at " << at;
                }
            }
        }
    }
}

// Skippable frames before the first frame: the look passes over those within
// its bytes, as the decoder does, and leaves the rest to the decoder.
TEST(CompressedStart, ZstdSkippableFramesArePassedOverAsTheDecoderPassesThem)
{
    const auto skippable = [](std::size_t size, int times) {
        Bytes frames;
        for (int i = 0; i < times; ++i) {
            frames.insert(frames.end(), {0x5A, 0x2a, 0x4d, 0x18});
            for (int shift = 0; shift < 32; shift += 8)
                frames.push_back(static_cast<unsigned char>(size >> shift));
            frames.resize(frames.size() + size, 0x89);
        }
        return frames;
    };
    const struct {
        const char* name;
        Bytes frames;
        bool withinLook;  // the look sees past them
    } prefixes[] = {
        {"one empty", skippable(0, 1), true},
        {"one of 40 bytes", skippable(40, 1), true},
        {"sixteen", skippable(2, 16), true},
        {"seventeen", skippable(2, 17), false},
        {"one past the look", skippable(600, 1), false},
    };
    for (const auto& p : prefixes) {
        SCOPED_TRACE(p.name);
        for (const int level : {1, 19}) {
            const Compressed picture{Encoding::Zstd, Joined(p.frames, Zstd(Joined(kSignature, Text(3000, 8)), level, true)), ""};
            const Compressed page{Encoding::Zstd, Joined(p.frames, Zstd(Text(3000, 9), level, true)), ""};
            EXPECT_EQ(DecodesToSignature(picture.encoding, picture.bytes), std::string(p.name) != "seventeen");
            EXPECT_EQ(Look(picture), StartVerdict::Undecided);
            EXPECT_EQ(Look(page), p.withinLook ? StartVerdict::Differs : StartVerdict::Undecided);
        }
    }
}

TEST(CompressedStart, OtherEncodingsAndEmptyBodiesAreLeftToTheDecoder)
{
    const Bytes text = Text(100, 5);
    const MemoryByteSource source(text);
    for (const Encoding encoding : {Encoding::Identity, Encoding::Brotli, Encoding::Unsupported})
        EXPECT_EQ(ContentDecoding::CompareStart(encoding, source, 0, text.size(), kSignature), StartVerdict::Undecided);
    EXPECT_EQ(ContentDecoding::CompareStart(Encoding::Gzip, source, 0, 0, kSignature), StartVerdict::Undecided);
    // A range the source does not hold.
    EXPECT_EQ(ContentDecoding::CompareStart(Encoding::Zstd, source, 50, 100, kSignature), StartVerdict::Undecided);
}

} // namespace
