// libFuzzer entry for the thumbnails: any bytes, of whatever kind their
// content tells, made into a 128 x 128 thumbnail as the gallery makes one.
// Every outcome must keep to its own rules, and every drawing handle made on
// the way must be given back.

#include "DrawingSurface.h"
#include "Thumbnail.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

constexpr std::int32_t kGalleryBox = 128;

bool Consistent(const ThumbnailOutcome& outcome)
{
    if (outcome.thumbnail.has_value() != (outcome.failure == ThumbnailFailure::None) ||
        outcome.reason.empty() != (outcome.failure == ThumbnailFailure::None))
        return false;
    if (!outcome.thumbnail)
        return true;
    if (!outcome.facts)
        return false;
    const ThumbnailSize size = FitWithin(outcome.facts->width, outcome.facts->height, kGalleryBox);
    const Thumbnail& t = *outcome.thumbnail;
    return t.width == size.width && t.height == size.height && t.width >= 1 && t.height >= 1 &&
           t.width <= kGalleryBox && t.height <= kGalleryBox &&
           t.Bytes() == static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 3;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int objects = platform::LiveObjectCount();
    const int dcs = platform::LiveDCCount();
    if (!Consistent(MakeThumbnail(std::span<const unsigned char>(data, size), kGalleryBox)))
        std::abort();
    if (platform::LiveObjectCount() != objects || platform::LiveDCCount() != dcs)
        std::abort();
    return 0;
}
