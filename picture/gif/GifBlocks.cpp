#include "GifBlocks.h"

#include "ByteOrder.h"

#include <cstring>

namespace {

constexpr std::size_t kSignatureBytes = 6;       // "GIF87a" or "GIF89a"
constexpr std::size_t kScreenEnd = 13;           // signature, then the 7-byte screen descriptor
constexpr std::size_t kScreenFlagsAt = 10;
constexpr std::size_t kImageDescriptorBytes = 9; // after the separator: left, top, width, height, flags
constexpr std::size_t kImageFlagsAt = 8;
constexpr unsigned char kImageSeparator = 0x2C;
constexpr unsigned char kExtensionIntroducer = 0x21;
constexpr unsigned char kTrailer = 0x3B;
constexpr unsigned char kColourTableFlag = 0x80;
constexpr unsigned char kColourTableSizeBits = 0x07;


// Bytes of the colour table that a screen or image descriptor's flags announce.
std::size_t ColourTableBytes(unsigned char flags)
{
    if ((flags & kColourTableFlag) == 0)
        return 0;
    return std::size_t{3} << ((flags & kColourTableSizeBits) + 1);
}

// Passes over sub-blocks up to and past the empty one that ends them: the
// offset after it, or no value when the bytes end first.
std::optional<std::size_t> SkipSubBlocks(std::span<const unsigned char> bytes, std::size_t at)
{
    while (at < bytes.size()) {
        const std::size_t length = bytes[at++];
        if (length == 0)
            return at;
        if (length > bytes.size() - at)
            return std::nullopt;
        at += length;
    }
    return std::nullopt;
}

} // namespace

std::optional<GifLayout> ReadGifScreen(std::span<const unsigned char> bytes)
{
    if (bytes.size() < kScreenEnd ||
        (std::memcmp(bytes.data(), "GIF87a", kSignatureBytes) != 0 &&
         std::memcmp(bytes.data(), "GIF89a", kSignatureBytes) != 0))
        return std::nullopt;
    GifLayout layout;
    layout.width = platform::LoadLe16(bytes.data() + kSignatureBytes);
    layout.height = platform::LoadLe16(bytes.data() + kSignatureBytes + 2);
    return layout;
}

std::optional<GifLayout> WalkGifBlocks(std::span<const unsigned char> bytes)
{
    auto layout = ReadGifScreen(bytes);
    if (!layout)
        return std::nullopt;
    std::size_t at = kScreenEnd + ColourTableBytes(bytes[kScreenFlagsAt]);
    while (at < bytes.size() && layout->frames < MaxCountedGifFrames) {
        const unsigned char introducer = bytes[at++];
        if (introducer == kTrailer)
            break;
        if (introducer == kExtensionIntroducer) {
            // The label, then the extension's sub-blocks.
            const auto next = SkipSubBlocks(bytes, at + 1);
            if (!next)
                break;
            at = *next;
            continue;
        }
        if (introducer != kImageSeparator || bytes.size() - at < kImageDescriptorBytes)
            break;  // damage: what was counted stands
        ++layout->frames;
        // The descriptor, any local colour table, the LZW code size, then the data's sub-blocks.
        at += kImageDescriptorBytes + ColourTableBytes(bytes[at + kImageFlagsAt]) + 1;
        const auto next = SkipSubBlocks(bytes, at);
        if (!next)
            break;
        at = *next;
    }
    return layout;
}
