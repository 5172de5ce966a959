#include "Thumbnail.h"

#include "BoxShrink.h"
#include "JpegDecoder.h"
#include "PictureCanvas.h"
#include "PicturePreview.h"
#include "PictureSniff.h"
#include "cDIBSection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::size_t Bgr = 3;

ThumbnailOutcome& Failed(ThumbnailOutcome& outcome, ThumbnailFailure failure, std::string reason)
{
    outcome.failure = failure;
    // A tooltip's one line: a library's message may carry line breaks.
    std::replace_if(reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    outcome.reason = std::move(reason);
    return outcome;
}

std::string KindText(PictureKind kind) { return std::string(KindName(kind)); }

// The picture's pixels brought to size: halved by averaging while it is over
// twice that size in both directions, then resampled to it. The bitmaps of
// each step go as soon as the next is made. No value when memory runs out.
std::optional<Thumbnail> Reduce(std::unique_ptr<cDIBSection> bitmap, ThumbnailSize size)
{
    while (bitmap && std::int64_t{bitmap->Width()} > 2 * std::int64_t{size.width} &&
           std::int64_t{bitmap->Height()} > 2 * std::int64_t{size.height})
        bitmap = HalveByAveraging(*bitmap);
    if (!bitmap)
        return std::nullopt;
    const std::unique_ptr<cDIBSection> fitted = bitmap->Resample(size.height, size.width);
    bitmap.reset();
    if (!fitted || fitted->DIBSectionBitsPtr() == nullptr)
        return std::nullopt;

    Thumbnail thumbnail;
    thumbnail.width = size.width;
    thumbnail.height = size.height;
    const std::size_t rowBytes = static_cast<std::size_t>(size.width) * Bgr;
    try {
        thumbnail.pixels.resize(rowBytes * static_cast<std::size_t>(size.height));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The bitmap is bottom-up: the thumbnail's top row is its last memory row.
    const auto stride = static_cast<std::size_t>(fitted->BytesPerScanLine());
    for (std::int32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* from = fitted->DIBSectionBitsPtr() + static_cast<std::size_t>(size.height - 1 - y) * stride;
        std::memcpy(thumbnail.pixels.data() + static_cast<std::size_t>(y) * rowBytes, from, rowBytes);
    }
    return thumbnail;
}

} // namespace

ThumbnailSize FitWithin(std::int64_t width, std::int64_t height, std::int32_t box)
{
    if (width < 1 || height < 1 || box < 1)
        return {};
    const double longest = static_cast<double>(std::max(width, height));
    const double scale = std::min(static_cast<double>(box) / longest, double{MaxThumbnailEnlargement});
    const auto side = [&](std::int64_t length) {
        const double scaled = std::round(static_cast<double>(length) * scale);
        return static_cast<std::int32_t>(std::clamp(scaled, 1.0, static_cast<double>(box)));
    };
    return {side(width), side(height)};
}

namespace {

ThumbnailOutcome Make(Bytes bytes, std::int32_t box)
{
    ThumbnailOutcome outcome;
    const std::optional<PictureKind> kind = PictureKindOf(bytes, bytes.size());
    if (!kind)
        return Failed(outcome, ThumbnailFailure::NotPicture, "Not a picture of a kind Glintrove reads");
    outcome.kind = *kind;
    const std::string name = KindText(*kind);

    // The headers first: a size past the budget is refused before the decoder
    // is loaded or any pixel is decoded. (AVIF's and SVG's headers are read by
    // their decoders: without one they cannot be read.)
    outcome.facts = ReadPictureFacts(bytes);
    const bool sized = outcome.facts && outcome.facts->width > 0 && outcome.facts->height > 0;
    if (sized && !FitsPreviewBudget(outcome.facts->width, outcome.facts->height))
        return Failed(outcome, ThumbnailFailure::TooLarge,
                      "Too large to show: " + std::to_string(outcome.facts->width) + " x " +
                          std::to_string(outcome.facts->height) + " pixels");
    std::string why;
    if (!PictureDecoderLoaded(*kind, &why))
        return Failed(outcome, ThumbnailFailure::DecoderMissing,
                      why.empty() ? "No " + name + " decoder can be loaded" : why);
    if (!sized)
        return Failed(outcome, ThumbnailFailure::Damaged, "Damaged " + name + ": its headers cannot be read");

    const ThumbnailSize size = FitWithin(outcome.facts->width, outcome.facts->height, box);
    if (size.width < 1)
        return Failed(outcome, ThumbnailFailure::Damaged, "No room to draw it in");

    PictureCanvas canvas;
    // A JPEG is decoded at the smallest scale that still covers the thumbnail:
    // an eighth of a photo's pixels or fewer.
    const bool decoded = *kind == PictureKind::Jpeg ? DecodeJpegScaled(bytes, canvas, size.width, size.height)
                                                     : DecodePicture(*kind, bytes, canvas);
    if (!decoded)
        return Failed(outcome, ThumbnailFailure::Damaged, "Damaged " + name + ": its pixels cannot be decoded");
    outcome.thumbnail = Reduce(canvas.TakeBitmap(), size);
    if (!outcome.thumbnail)
        return Failed(outcome, ThumbnailFailure::Damaged, ThumbnailOutOfMemory);
    return outcome;
}

} // namespace

ThumbnailOutcome FailedThumbnail(PictureKind kind, const char* reason) noexcept
{
    ThumbnailOutcome outcome;
    outcome.kind = kind;
    outcome.failure = ThumbnailFailure::Damaged;
    try {
        outcome.reason = reason;
    } catch (const std::bad_alloc&) {
        // Not even for the line: the failure itself still tells.
    }
    return outcome;
}

ThumbnailOutcome MakeThumbnail(Bytes bytes, std::int32_t box)
{
    try {
        return Make(bytes, box);
    } catch (const std::bad_alloc&) {
        // Only the outcome's own words can run out of memory: the decoders
        // report that as a failed decode.
        return FailedThumbnail(PictureKind::Png, ThumbnailOutOfMemory);
    }
}
