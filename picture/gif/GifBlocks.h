#pragma once
// What a GIF's blocks say, read by hand: its logical screen and how many
// images (frames) it holds. No library is loaded to describe a GIF.

#include <cstdint>
#include <optional>
#include <span>

// A file with more frames than this is counted as having this many: the
// count is for telling an animation apart, not for showing it.
inline constexpr std::uint32_t MaxCountedGifFrames = 100000;

struct GifLayout {
    std::uint32_t width = 0;   // the logical screen
    std::uint32_t height = 0;
    std::uint32_t frames = 0;  // image descriptors, at most MaxCountedGifFrames
};

// The logical screen's size (frames left 0); no value unless the bytes open
// with "GIF87a" or "GIF89a" and a whole screen descriptor.
std::optional<GifLayout> ReadGifScreen(std::span<const unsigned char> bytes);

// The screen, and the image descriptors counted by passing over every block
// to the trailer, the end of the bytes, or the first byte that opens no
// block. Each step moves forward, so the walk ends within the bytes.
std::optional<GifLayout> WalkGifBlocks(std::span<const unsigned char> bytes);
