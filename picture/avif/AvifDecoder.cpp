#include "AvifDecoder.h"

#include "AvifBoxes.h"
#include "AvifLibrary.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using Bytes = std::span<const unsigned char>;

// Limits set on every decoder before it parses, so that a hostile header costs
// little: libavif refuses past them while it parses, and dav1d refuses a frame
// larger than the pixel limit before it allocates it.
//
// The most pixels the preview's 24-bit bitmap can hold.
constexpr std::uint32_t kMaxPixels = static_cast<std::uint32_t>(MaxPreviewBitmapBytes / 3);
// As wide or tall as one AV1 frame can be; only a grid is larger, and the
// pixel limit and the bitmap's budget bound its area.
constexpr std::uint32_t kMaxSide = 65536;
// Only a sequence's first image is shown, but libavif reads the sample table of
// every one while it parses: ten thousand is some six minutes at 30 a second.
constexpr std::uint32_t kMaxImages = 10000;

// YUV is turned into the bitmap's blue, green, red a strip of rows at a time,
// through a buffer of the strip alone rather than of the whole picture.
// A strip starts on an even row, where a 4:2:0 picture's chroma row starts
// (libavif refuses a view that does not), and is converted with two rows more
// on either side: upsampling reads the chroma row beyond each edge, so a
// strip converted alone would otherwise differ from the whole at its edges.
constexpr std::uint32_t kStripRows = 64;
constexpr std::uint32_t kStripMargin = 2;
static_assert(kStripRows % 2 == 0 && kStripMargin % 2 == 0);

constexpr std::uint32_t kSampleBits = 8;

struct DecoderDestroyer {
    void operator()(avifDecoder* decoder) const { Avif().decoder_destroy(decoder); }
};
using DecoderHandle = std::unique_ptr<avifDecoder, DecoderDestroyer>;

struct ImageDestroyer {
    void operator()(avifImage* image) const { Avif().image_destroy(image); }
};
using ImageHandle = std::unique_ptr<avifImage, ImageDestroyer>;

// A decoder that has parsed bytes (which must outlive it): its image has the
// picture's size and its imageCount the images of a sequence. Null when the
// library cannot be loaded or the bytes are not an AVIF it can read within
// the limits.
DecoderHandle ParseAvif(Bytes bytes)
{
    if (bytes.empty() || !AvifItemsWithinLimits(bytes) || !LoadAvif())
        return nullptr;
    DecoderHandle decoder(Avif().decoder_create());
    if (!decoder)
        return nullptr;
    decoder->imageSizeLimit = kMaxPixels;
    decoder->imageDimensionLimit = kMaxSide;
    decoder->imageCountLimit = kMaxImages;
    // The AV1 decoder is libavif's first choice, dav1d in Debian's build: aom,
    // the other that decodes every depth, takes some three times the time and
    // the memory. (dav1d writes a line to standard error for damaged AV1
    // data, and libavif offers no way to set its logger.)
    // Metadata is never shown: it is not read.
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    if (Avif().decoder_set_io_memory(decoder.get(), bytes.data(), bytes.size()) != AVIF_RESULT_OK ||
        Avif().decoder_parse(decoder.get()) != AVIF_RESULT_OK)
        return nullptr;
    // A parse can succeed on a container whose image has no size of its own.
    const avifImage* image = decoder->image;
    if (image == nullptr || image->width == 0 || image->height == 0 || decoder->imageCount < 1)
        return nullptr;
    return decoder;
}

// One row of converted samples into the bitmap's row: 3 bytes a pixel as they
// are, or 4 with the alpha left behind.
void CopyRow(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width, std::size_t pixelBytes)
{
    if (pixelBytes == 3) {
        std::memcpy(to, from, std::size_t{width} * 3);
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x, from += pixelBytes, to += 3)
        std::memcpy(to, from, 3);
}

// Converts the decoded image into the canvas, which has its size, a strip at
// a time (see kStripRows). Samples of 10 and 12 bits are scaled to 8 by
// libavif's own conversion, as its avifdec --depth 8 does.
bool ConvertInStrips(const avifImage& image, PictureCanvas& canvas)
{
    // A picture with alpha is converted with it, then the alpha is left
    // behind: asked for colour alone, libavif gives it multiplied by its
    // alpha (over black), and the preview shows a pixel's own colour. Asked
    // for both, libavif divides out colour stored premultiplied. This is what
    // avifdec asks for when it writes an image with alpha.
    const bool withAlpha = image.alphaPlane != nullptr;
    const std::size_t pixelBytes = withAlpha ? 4 : 3;
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    const std::size_t rowBytes = std::size_t{width} * pixelBytes;

    std::vector<std::uint8_t> strip;
    try {
        strip.resize(rowBytes * (kStripRows + 2 * kStripMargin));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const ImageHandle view(Avif().image_create_empty());
    if (!view)
        return false;

    for (std::uint64_t top = 0; top < height; top += kStripRows) {
        const std::uint64_t first = top - std::min<std::uint64_t>(top, kStripMargin);
        const std::uint64_t end = std::min<std::uint64_t>(height, top + kStripRows + kStripMargin);
        const avifCropRect rect{0, static_cast<std::uint32_t>(first), width, static_cast<std::uint32_t>(end - first)};
        if (Avif().image_set_view_rect(view.get(), &image, &rect) != AVIF_RESULT_OK)
            return false;
        avifRGBImage rgb{};
        Avif().rgb_image_set_defaults(&rgb, view.get());
        rgb.format = withAlpha ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_BGR;
        rgb.depth = kSampleBits;
        rgb.pixels = strip.data();
        rgb.rowBytes = static_cast<std::uint32_t>(rowBytes);
        if (Avif().image_yuv_to_rgb(view.get(), &rgb) != AVIF_RESULT_OK)
            return false;
        const std::uint64_t stop = std::min<std::uint64_t>(height, top + kStripRows);
        for (std::uint64_t y = top; y < stop; ++y) {
            std::uint8_t* row = canvas.Row(static_cast<std::int32_t>(y));
            if (row == nullptr)
                return false;
            CopyRow(strip.data() + (y - first) * rowBytes, row, width, pixelBytes);
        }
    }
    return true;
}

} // namespace

bool AvifDecoderLoaded(std::string* why)
{
    return LoadAvif(why) != nullptr;
}

bool DecodeAvif(Bytes bytes, PictureCanvas& canvas)
{
    const DecoderHandle decoder = ParseAvif(bytes);
    if (!decoder)
        return false;
    // The size the headers declare, a grid's whole size included: past the
    // budget it is refused before any image data is decoded.
    const std::uint32_t width = decoder->image->width;
    const std::uint32_t height = decoder->image->height;
    if (!FitsPreviewBudget(width, height))
        return false;
    // The first image only (a sequence's first frame).
    if (Avif().decoder_next_image(decoder.get()) != AVIF_RESULT_OK)
        return false;
    // libavif scales an AV1 frame of another size to the declared one, on
    // which the budget was checked.
    const avifImage* image = decoder->image;
    if (image == nullptr || image->width != width || image->height != height ||
        image->yuvPlanes[AVIF_CHAN_Y] == nullptr)
        return false;
    if (!canvas.Begin(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)))
        return false;
    return ConvertInStrips(*image, canvas);
}

std::optional<PictureFacts> ReadAvifFacts(Bytes bytes)
{
    const DecoderHandle decoder = ParseAvif(bytes);
    if (!decoder)
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Avif;
    facts.width = decoder->image->width;
    facts.height = decoder->image->height;
    facts.frames = static_cast<std::uint32_t>(decoder->imageCount);
    return facts;
}
