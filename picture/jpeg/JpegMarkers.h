#pragma once
// A walk over a JPEG's segments up to its first scan, without the library:
// enough for the list's facts (size and orientation) and for the decoder to
// know where the picture's data begins.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct JpegHeaders {
    std::uint32_t storedWidth = 0;   // as the frame header gives them
    std::uint32_t storedHeight = 0;
    int orientation = 1;             // from the first EXIF APP1, 1 without one
    std::size_t scanData = 0;        // offset of the first scan's coded data
};

// The headers up to the first scan header, walked as libjpeg walks them
// (fill bytes and stray bytes between segments passed over); no value when
// the data does not open with SOI, a segment runs past the end, the frame
// header is missing, repeated, short or gives a side of 0, or the data ends
// before the first scan header.
std::optional<JpegHeaders> ReadJpegHeaders(std::span<const unsigned char> bytes);

// Where data cut short should end for libjpeg: the start of a segment after
// the first scan (a table, the next scan's header) that runs past the end,
// else the whole data. Cut inside a segment, libjpeg reads the EOI it makes
// up as the segment's contents and fails; cut before it, the picture shows
// the scans it has, as a browser shows them.
std::size_t EndOfWholeSegments(std::span<const unsigned char> bytes, std::size_t scanData);
