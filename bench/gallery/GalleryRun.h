#pragma once
// The measured side of bench_gallery: the thumbnails of a gallery window,
// every record's at 128 through the program's ThumbnailQueue, every position
// asked for at once, waited for until the queue is idle; the outcomes held
// together as the window holds them.

#include "MAinModule.h"
#include "Thumbnail.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gallerybench {

inline constexpr std::int32_t kGalleryBox = 128;

struct GalleryRun {
    unsigned threads = 0;
    std::vector<std::optional<ThumbnailOutcome>> outcomes;  // by position, as delivered

    int Delivered() const;
    int Made() const;
    std::size_t Bytes() const;  // Thumbnail::Bytes() of every made one
    // Made thumbnails whose size is not FitWithin of the picture's own size.
    int MisFitted() const;
    // The first few failures, one line each: position, kind, reason.
    std::string Failures(int most) const;
};

// threads 0: one per core, as the window asks.
GalleryRun RunGallery(const std::vector<ImageRecord>& records, unsigned threads = 0);

} // namespace gallerybench
