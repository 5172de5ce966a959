#pragma once
// What a WebP's chunks say, read by hand: its canvas size and how many
// frames an animation holds. No library is loaded to describe a WebP.

#include <cstdint>
#include <optional>
#include <span>

// An animation with more frames than this is counted as having this many:
// the count is for telling an animation apart, not for showing it.
inline constexpr std::uint32_t MaxCountedWebpFrames = 100000;

struct WebpLayout {
    std::uint32_t width = 0;  // the canvas: VP8X's, or the one image's
    std::uint32_t height = 0;
    std::uint32_t frames = 0; // 1, or an animation's ANMF chunks (at most MaxCountedWebpFrames)
    bool animated = false;
};

// "RIFF", a size and "WEBP": the container every WebP file has.
bool IsWebpContainer(std::span<const unsigned char> bytes);

// The chunks of a whole WebP: what follows "WEBP", up to the end its RIFF
// size gives. No value when the bytes are not a WebP or end before that.
std::optional<std::span<const unsigned char>> WholeWebpChunks(std::span<const unsigned char> bytes);

// The chunk that holds an image's colours, "VP8 " or "VP8L" with its header,
// found among a still picture's chunks or an animation frame's by passing
// over ALPH and any other. No value when there is none or it is cut.
std::optional<std::span<const unsigned char>> ImageChunk(std::span<const unsigned char> chunks);

// The size from the first chunk (VP8X's canvas, or a simple file's VP8 or
// VP8L header) and, for an animation, the ANMF chunks counted by passing
// over every chunk within the RIFF size and the bytes. No value when the
// first chunk is none of those or is cut, a size is 0, or an animation has
// no frame.
std::optional<WebpLayout> WalkWebpChunks(std::span<const unsigned char> bytes);
