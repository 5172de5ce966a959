#pragma once
// A picture made small for looking at: the tooltip's picture and the
// gallery's cells. The picture is decoded (a JPEG at a reduced scale where
// its decoder can), halved by averaging while it is over twice the size it
// is drawn at, and brought to that size with cDIBSection::Resample.

#include "PictureFacts.h"
#include "PictureKind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The size a picture is drawn at.
struct ThumbnailSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// How far a tiny picture is enlarged at most.
inline constexpr std::int32_t MaxThumbnailEnlargement = 2;

// The size a width x height picture is drawn at within a box x box square:
// its proportions kept (each side at least 1), shrunk to fit, a smaller one
// enlarged by at most MaxThumbnailEnlargement and never past the box.
// {0, 0} when a side or the box is below 1.
ThumbnailSize FitWithin(std::int64_t width, std::int64_t height, std::int32_t box);

// The pixels of a made thumbnail: 24-bit blue, green, red, rows top-down and
// packed (width * 3 bytes each). Plain memory, free of any drawing handle, so
// that it may be made on one thread and drawn on another.
struct Thumbnail {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;

    std::size_t Bytes() const { return pixels.size(); }
};

// Why no thumbnail could be made.
enum class ThumbnailFailure : std::uint8_t {
    None,           // made
    Unreadable,     // its bytes could not be read (the cache entry is gone or changed)
    NotPicture,     // its content is no picture of a known kind
    DecoderMissing, // its kind's library cannot be loaded
    TooLarge,       // its headers declare a size past the preview's budget
    Damaged,        // its headers or its pixels cannot be decoded
};

// What a thumbnail that ran out of memory says, wherever it ran out.
inline constexpr const char* ThumbnailOutOfMemory = "Not enough memory to draw it";

struct ThumbnailOutcome {
    std::optional<Thumbnail> thumbnail;  // set when made
    PictureKind kind = PictureKind::Png; // told by content; the record's kind when unreadable
    std::optional<PictureFacts> facts;   // the picture's own size, when its headers could be read
    ThumbnailFailure failure = ThumbnailFailure::None;
    std::string reason;                  // one line for the user when not made; empty when made
};

// A Damaged outcome of kind with reason, made even when memory has run out
// (the reason is then left empty).
ThumbnailOutcome FailedThumbnail(PictureKind kind, const char* reason) noexcept;

// Makes the thumbnail of the picture in bytes (its kind told by its content)
// to fit a box x box square (FitWithin). Never throws; memory and time as
// the preview's decoders bound them.
ThumbnailOutcome MakeThumbnail(std::span<const unsigned char> bytes, std::int32_t box);
