#include "WebpChunks.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::size_t kRiffHeaderBytes = 12;  // "RIFF", the size of what follows, "WEBP"
constexpr std::size_t kRiffSizeAt = 4;
constexpr std::size_t kChunkHeaderBytes = 8;  // the chunk's four letters, its payload's size
constexpr std::size_t kTagBytes = 4;

// VP8X: flags, 3 reserved bytes, canvas width - 1 and height - 1 in 24 bits each.
constexpr std::size_t kVp8xBytes = 10;
constexpr unsigned char kAnimationFlag = 0x02;
// VP8 (lossy): a 3-byte frame tag (bit 0 clear on a key frame), the start
// code 9D 01 2A, then width and height in 14 bits each (the top 2 scale).
constexpr std::size_t kVp8HeaderBytes = 10;
constexpr unsigned char kVp8StartCode[] = {0x9D, 0x01, 0x2A};
constexpr unsigned char kVp8InterFrame = 0x01;
constexpr std::uint32_t kVp8SideMask = 0x3FFF;
// VP8L (lossless): the signature byte, then width - 1 and height - 1 in 14
// bits each, alpha in 1 and a 3-bit version that must be 0.
constexpr std::size_t kVp8lHeaderBytes = 5;
constexpr unsigned char kVp8lSignature = 0x2F;
constexpr int kVp8lSideBits = 14;
constexpr int kVp8lVersionShift = 29;

using platform::LoadLe16;
using platform::LoadLe32;
std::uint32_t Le24(const unsigned char* p) { return LoadLe16(p) | std::uint32_t{p[2]} << 16; }

bool Tag(const unsigned char* p, const char* tag) { return std::memcmp(p, tag, kTagBytes) == 0; }

std::optional<WebpLayout> StillLayout(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0)
        return std::nullopt;
    WebpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.frames = 1;
    return layout;
}

std::optional<WebpLayout> Vp8Layout(Bytes payload)
{
    if (payload.size() < kVp8HeaderBytes || (payload[0] & kVp8InterFrame) != 0 ||
        std::memcmp(payload.data() + 3, kVp8StartCode, sizeof kVp8StartCode) != 0)
        return std::nullopt;
    return StillLayout(LoadLe16(payload.data() + 6) & kVp8SideMask, LoadLe16(payload.data() + 8) & kVp8SideMask);
}

std::optional<WebpLayout> Vp8lLayout(Bytes payload)
{
    if (payload.size() < kVp8lHeaderBytes || payload[0] != kVp8lSignature)
        return std::nullopt;
    const std::uint32_t bits = LoadLe32(payload.data() + 1);
    if ((bits >> kVp8lVersionShift) != 0)
        return std::nullopt;
    const std::uint32_t sideMask = (std::uint32_t{1} << kVp8lSideBits) - 1;
    return StillLayout((bits & sideMask) + 1, ((bits >> kVp8lSideBits) & sideMask) + 1);
}

} // namespace

bool IsWebpContainer(Bytes bytes)
{
    return bytes.size() >= kRiffHeaderBytes && Tag(bytes.data(), "RIFF") && Tag(bytes.data() + 8, "WEBP");
}

std::optional<Bytes> WholeWebpChunks(Bytes bytes)
{
    if (!IsWebpContainer(bytes))
        return std::nullopt;
    const std::uint64_t end = std::uint64_t{LoadLe32(bytes.data() + kRiffSizeAt)} + kChunkHeaderBytes;
    if (end < kRiffHeaderBytes || end > bytes.size())
        return std::nullopt;
    return bytes.subspan(kRiffHeaderBytes, static_cast<std::size_t>(end) - kRiffHeaderBytes);
}

std::optional<Bytes> ImageChunk(Bytes chunks)
{
    std::size_t at = 0;
    while (chunks.size() - at >= kChunkHeaderBytes) {
        const std::uint64_t size = LoadLe32(chunks.data() + at + kTagBytes);
        if (size > chunks.size() - at - kChunkHeaderBytes)
            return std::nullopt;
        const std::size_t whole = kChunkHeaderBytes + static_cast<std::size_t>(size);
        if (Tag(chunks.data() + at, "VP8 ") || Tag(chunks.data() + at, "VP8L"))
            return chunks.subspan(at, whole);
        // Payloads are padded to an even size; the padding of the last may be missing.
        at = std::min(chunks.size(), at + whole + (size & 1));
    }
    return std::nullopt;
}

std::optional<WebpLayout> WalkWebpChunks(Bytes bytes)
{
    if (!IsWebpContainer(bytes))
        return std::nullopt;
    // What lies past the RIFF size is not the picture's, as for libwebp.
    const std::size_t end = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size(), std::uint64_t{LoadLe32(bytes.data() + kRiffSizeAt)} + kChunkHeaderBytes));
    constexpr std::size_t firstPayloadAt = kRiffHeaderBytes + kChunkHeaderBytes;
    if (end < firstPayloadAt)
        return std::nullopt;
    const unsigned char* first = bytes.data() + kRiffHeaderBytes;
    const Bytes payload = bytes.subspan(firstPayloadAt, std::min<std::size_t>(LoadLe32(first + kTagBytes), end - firstPayloadAt));
    if (Tag(first, "VP8 "))
        return Vp8Layout(payload);
    if (Tag(first, "VP8L"))
        return Vp8lLayout(payload);
    if (!Tag(first, "VP8X") || payload.size() < kVp8xBytes)
        return std::nullopt;
    WebpLayout layout;
    layout.width = Le24(payload.data() + 4) + 1;
    layout.height = Le24(payload.data() + 7) + 1;
    if ((payload[0] & kAnimationFlag) == 0) {
        layout.frames = 1;
        return layout;
    }
    layout.animated = true;
    // Every chunk is passed over (payloads are padded to an even size); a
    // frame is counted once its chunk header is there.
    std::size_t at = kRiffHeaderBytes;
    while (end - at >= kChunkHeaderBytes && layout.frames < MaxCountedWebpFrames) {
        const std::uint64_t size = LoadLe32(bytes.data() + at + kTagBytes);
        if (Tag(bytes.data() + at, "ANMF"))
            ++layout.frames;
        const std::uint64_t next = at + kChunkHeaderBytes + size + (size & 1);
        if (next > end)
            break;
        at = static_cast<std::size_t>(next);
    }
    if (layout.frames == 0)
        return std::nullopt;
    return layout;
}
