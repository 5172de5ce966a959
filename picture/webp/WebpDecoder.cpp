#include "WebpDecoder.h"

#include "WebpChunks.h"
#include "WebpLibrary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace {

using Bytes = std::span<const unsigned char>;

constexpr int kBytesPerPixel = 3;  // MODE_BGR, as the canvas's rows hold them

struct DemuxerDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebpDemux().delete_demuxer(demuxer); }
};
using DemuxerHandle = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

// The first frame of a demuxed animation, released however the decode ends.
class FirstFrame {
public:
    explicit FirstFrame(const WebPDemuxer& demuxer) : found_(WebpDemux().get_frame(&demuxer, 1, &iterator_) != 0) {}
    ~FirstFrame() { WebpDemux().release_iterator(&iterator_); }
    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;

    bool Found() const { return found_ && iterator_.complete != 0; }
    const WebPIterator& Iterator() const { return iterator_; }

private:
    WebPIterator iterator_{};
    bool found_;
};

std::optional<WebPBitstreamFeatures> ReadFeatures(Bytes data)
{
    WebPBitstreamFeatures features{};
    if (Webp().get_features(data.data(), data.size(), &features, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK ||
        features.width <= 0 || features.height <= 0)
        return std::nullopt;
    return features;
}

bool FitsBudget(int width, int height)
{
    return width > 0 && height > 0 &&
           FitsPreviewBudget(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
}

// Decodes an image chunk ("VP8 " or "VP8L") of the size its features give
// straight into the canvas, its top-left corner at (left, top). The bitmap
// is bottom-up: the image's bottom row is lowest in memory, and libwebp's
// flip option writes rows upwards from there, the first at the top, so no
// row is copied and no image-sized buffer of ours is made. (A lossless
// image still costs libwebp 4 bytes a pixel of its own: its backward
// references may reach any pixel decoded before, so it keeps them all.)
bool DecodeInto(Bytes chunk, const WebPBitstreamFeatures& features, PictureCanvas& canvas, int left, int top)
{
    const int width = features.width;
    const int height = features.height;
    if (left < 0 || top < 0 || width > canvas.Width() - left || height > canvas.Height() - top)
        return false;
    const std::ptrdiff_t stride = canvas.Bitmap()->BytesPerScanLine();
    std::uint8_t* const topRow = canvas.Row(top);
    std::uint8_t* const bottomRow = canvas.Row(top + height - 1);
    // The rows libwebp is told of must be the canvas's.
    if (topRow == nullptr || bottomRow == nullptr || topRow - bottomRow != stride * (height - 1))
        return false;

    WebPDecoderConfig config;
    if (!Webp().init_decoder_config(&config, WEBP_DECODER_ABI_VERSION))
        return false;
    config.options.flip = 1;
    config.output.colorspace = MODE_BGR;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bottomRow + static_cast<std::ptrdiff_t>(left) * kBytesPerPixel;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size =
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(height - 1) +
        static_cast<std::size_t>(width) * kBytesPerPixel;
    // libwebp checks its own reading of the size against that buffer before
    // it writes a pixel.
    return Webp().decode(chunk.data(), chunk.size(), &config) == VP8_STATUS_OK;
}

// The image chunk among chunks and its features, which must give the size
// the picture's headers gave it: the alpha chunk is left out, since the
// preview drops alpha, and decoding it would cost up to 5 bytes a pixel
// (libwebp's lossless alpha path works in 32-bit pixels, then keeps a plane).
std::optional<std::pair<Bytes, WebPBitstreamFeatures>> ColourImage(Bytes chunks, int width, int height)
{
    const auto chunk = ImageChunk(chunks);
    if (!chunk)
        return std::nullopt;
    const auto features = ReadFeatures(*chunk);
    if (!features || features->width != width || features->height != height)
        return std::nullopt;
    return std::pair{*chunk, *features};
}

// An animation's first frame on its canvas, at the frame's offset; the rest
// of the canvas stays black. The demuxer gives the frame's chunks; the
// animation is never composed.
bool DecodeFirstFrame(Bytes bytes, const WebPBitstreamFeatures& features, PictureCanvas& canvas)
{
    if (!LoadWebpDemux())
        return false;
    const WebPData data{bytes.data(), bytes.size()};
    const DemuxerHandle demuxer(WebpDemux().demux(&data, 0, nullptr, WEBP_DEMUX_ABI_VERSION));
    if (!demuxer)
        return false;
    const std::uint32_t width = WebpDemux().get_info(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebpDemux().get_info(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    // The demuxer reads the same VP8X chunk whose size the budget allowed.
    if (width != static_cast<std::uint32_t>(features.width) || height != static_cast<std::uint32_t>(features.height))
        return false;
    const FirstFrame frame(*demuxer);
    if (!frame.Found())
        return false;
    const WebPIterator& it = frame.Iterator();
    const auto image = ColourImage(Bytes(it.fragment.bytes, it.fragment.size), it.width, it.height);
    return image && canvas.Begin(features.width, features.height) &&
           DecodeInto(image->first, image->second, canvas, it.x_offset, it.y_offset);
}

} // namespace

bool WebpDecoderLoaded(std::string* why)
{
    // Both libraries, so that a machine without the demuxer hears of it at
    // the first WebP rather than at the first animation, which needs it.
    return LoadWebp(why) != nullptr && LoadWebpDemux(why) != nullptr;
}

bool DecodeWebp(Bytes bytes, PictureCanvas& canvas)
{
    // Only a whole RIFF container: libwebp would also take a bare VP8 or
    // VP8L stream, which no server sends as a picture, and a file cut short
    // of its RIFF size is damaged, as libwebp holds it to be.
    const auto chunks = WholeWebpChunks(bytes);
    if (!chunks || !LoadWebp())
        return false;
    // The size (an animation's canvas) is read from the headers and held to
    // the budget before anything is decoded or allocated for its pixels.
    const auto features = ReadFeatures(bytes);
    if (!features || !FitsBudget(features->width, features->height))
        return false;
    if (features->has_animation)
        return DecodeFirstFrame(bytes, *features, canvas);
    // A VP8X picture's canvas is its image's size.
    const auto image = ColourImage(*chunks, features->width, features->height);
    return image && canvas.Begin(features->width, features->height) &&
           DecodeInto(image->first, image->second, canvas, 0, 0);
}

std::optional<PictureFacts> ReadWebpFacts(Bytes bytes)
{
    const auto layout = WalkWebpChunks(bytes);
    if (!layout)
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Webp;
    facts.width = layout->width;
    facts.height = layout->height;
    facts.frames = layout->frames;
    return facts;
}
