/*
 * Decodes a picture's bytes with one library per format and returns a BarePicture whose pixels
 * point into memory kept alive by its shared owner; any failure returns an empty BarePicture.
 * JPEG, GIF, WebP and AVIF give three-byte BGR rows with no padding. SVG gives cairo's four-byte
 * premultiplied ARGB rows at cairo's stride. ICO and BMP come from gdk-pixbuf with its own stride
 * and channel count, red first. BareDecode picks the decoder by PictureKind and BareName the
 * label; PNG has a label but decodes to an empty picture.
 */
#include "BareDecoders.h"

#include <avif/avif.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <librsvg/rsvg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace picturesbench {
namespace {

using Bytes = std::span<const unsigned char>;

// A buffer the reference fills, left uninitialised as a program's would be.
std::shared_ptr<std::uint8_t[]> Buffer(std::size_t size)
{
    // make_unique_for_overwrite default-initialises the bytes. The unique_ptr converts into a
    // shared_ptr that frees the array with delete[].
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

// ---------------------------------------------------------------------------
// JPEG, in two steps as libjpeg's errors longjmp: nothing with a destructor
// lives in the frames that call setjmp.

struct JpegSource {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // Set by the setjmp in StartJpeg and again in ReadJpegRows, so an error jumps back to
    // whichever of the two is running.
    std::jmp_buf recovery{};
};

struct DestroyDecompress {
    void operator()(jpeg_decompress_struct* info) const { jpeg_destroy_decompress(info); }
};

[[noreturn]] void AbandonJpeg(j_common_ptr common)
{
    // client_data points back at the enclosing JpegSource, set in BareJpeg, so the jump reaches
    // its recovery buffer instead of libjpeg's default exit on error.
    std::longjmp(static_cast<JpegSource*>(common->client_data)->recovery, 1);
}

// Drops libjpeg's messages.
void SilentJpeg(j_common_ptr) {}

bool StartJpeg(JpegSource& source, Bytes bytes)
{
    if (setjmp(source.recovery))
        return false;
    jpeg_create_decompress(&source.info);
    jpeg_mem_src(&source.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&source.info, TRUE);
    // JCS_EXT_BGR is libjpeg-turbo's BGR output, three bytes per pixel, the same layout as the
    // GIF, WebP and AVIF paths.
    source.info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&source.info);
    return true;
}

bool ReadJpegRows(JpegSource& source, JSAMPARRAY rows)
{
    if (setjmp(source.recovery))
        return false;
    // jpeg_read_scanlines may return fewer rows than asked, so the loop asks again from
    // output_scanline until every row is read.
    while (source.info.output_scanline < source.info.output_height)
        jpeg_read_scanlines(&source.info, rows + source.info.output_scanline,
                            source.info.output_height - source.info.output_scanline);
    jpeg_finish_decompress(&source.info);
    return true;
}

BarePicture BareJpeg(Bytes bytes)
{
    JpegSource source;
    source.info.err = jpeg_std_error(&source.errors);
    source.errors.error_exit = AbandonJpeg;
    source.errors.output_message = SilentJpeg;
    source.info.client_data = &source;  // kept by jpeg_create_decompress
    // Declared after source, so jpeg_destroy_decompress runs on every return, success or failure,
    // before source itself is destroyed.
    const std::unique_ptr<jpeg_decompress_struct, DestroyDecompress> handle(&source.info);
    if (!StartJpeg(source, bytes))
        return {};
    BarePicture picture;
    picture.width = static_cast<int>(source.info.output_width);
    picture.height = static_cast<int>(source.info.output_height);
    // No row padding: 640 x 480 gives a stride of 1,920 and a buffer of 921,600 bytes.
    picture.stride = static_cast<std::size_t>(picture.width) * 3;
    const auto buffer = Buffer(picture.stride * static_cast<std::size_t>(picture.height));
    std::vector<JSAMPROW> rows(static_cast<std::size_t>(picture.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = buffer.get() + y * picture.stride;
    // The row pointers point into buffer, which is handed to the picture only after every row is
    // read.
    if (!ReadJpegRows(source, rows.data()))
        return {};
    picture.pixels = buffer.get();
    picture.owner = buffer;
    return picture;
}

// ---------------------------------------------------------------------------
// GIF

struct MemoryInput {
    Bytes bytes;
    std::size_t at = 0;
};

int ReadInput(GifFileType* gif, GifByteType* out, int size)
{
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    // Copies no more than what remains. A negative request copies nothing, and a short count at
    // the end is returned as it is.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)),
                                                    input->bytes.size() - input->at);
    std::memcpy(out, input->bytes.data() + input->at, count);
    input->at += count;
    return static_cast<int>(count);
}

struct CloseGifInput {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

BarePicture BareGif(Bytes bytes)
{
    MemoryInput input{bytes};
    int error = 0;
    const std::unique_ptr<GifFileType, CloseGifInput> gif(DGifOpen(&input, ReadInput, &error));
    // DGifSlurp reads every frame; only the first is drawn.
    if (!gif || DGifSlurp(gif.get()) == GIF_ERROR || gif->ImageCount < 1)
        return {};
    const SavedImage& frame = gif->SavedImages[0];
    const GifImageDesc& place = frame.ImageDesc;
    // The frame's own colour map takes precedence over the screen's. With neither, or with a frame
    // reaching outside the screen, the picture is rejected.
    const ColorMapObject* map = place.ColorMap != nullptr ? place.ColorMap : gif->SColorMap;
    if (map == nullptr || place.Left < 0 || place.Top < 0 || place.Left + place.Width > gif->SWidth ||
        place.Top + place.Height > gif->SHeight)
        return {};
    // Zero-filled to 256 entries, so an index past the map's ColorCount reads black. Entries are
    // stored blue, green, red: index 5 fills bytes 15 to 17.
    std::uint8_t table[256 * 3] = {};
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
        table[i * 3] = map->Colors[i].Blue;
        table[i * 3 + 1] = map->Colors[i].Green;
        table[i * 3 + 2] = map->Colors[i].Red;
    }
    BarePicture picture;
    picture.width = gif->SWidth;
    picture.height = gif->SHeight;
    picture.stride = static_cast<std::size_t>(picture.width) * 3;
    const std::size_t size = picture.stride * static_cast<std::size_t>(picture.height);
    const auto buffer = Buffer(size);
    // The frame lies within the screen, so equal sizes mean it starts at 0, 0 and covers every
    // pixel. Otherwise the uncovered pixels are cleared to black first.
    if (place.Width != gif->SWidth || place.Height != gif->SHeight)
        std::memset(buffer.get(), 0, size);
    for (int y = 0; y < place.Height; ++y) {
        const GifByteType* index = frame.RasterBits + static_cast<std::size_t>(y) * place.Width;
        std::uint8_t* out = buffer.get() + static_cast<std::size_t>(place.Top + y) * picture.stride +
                            static_cast<std::size_t>(place.Left) * 3;
        for (int x = 0; x < place.Width; ++x, out += 3)
            std::memcpy(out, table + index[x] * 3, 3);
    }
    picture.pixels = buffer.get();
    picture.owner = buffer;
    return picture;
}

// ---------------------------------------------------------------------------
// WebP

BarePicture BareWebp(Bytes bytes)
{
    BarePicture picture;
    std::uint8_t* pixels = WebPDecodeBGR(bytes.data(), bytes.size(), &picture.width, &picture.height);
    if (pixels == nullptr)
        return {};
    // WebPDecodeBGR allocates the pixels itself; the owner frees them with WebPFree.
    picture.owner = std::shared_ptr<std::uint8_t>(pixels, WebPFree);
    picture.pixels = pixels;
    picture.stride = static_cast<std::size_t>(picture.width) * 3;
    return picture;
}

// ---------------------------------------------------------------------------
// AVIF

struct DestroyAvifDecoder {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
struct DestroyAvifImage {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};

BarePicture BareAvif(Bytes bytes)
{
    const std::unique_ptr<avifDecoder, DestroyAvifDecoder> decoder(avifDecoderCreate());
    const std::unique_ptr<avifImage, DestroyAvifImage> image(avifImageCreateEmpty());
    // Both objects are destroyed on every return, including after a failed read.
    if (!decoder || !image || avifDecoderReadMemory(decoder.get(), image.get(), bytes.data(), bytes.size()) !=
                                  AVIF_RESULT_OK)
        return {};
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    // 8-bit BGR, written straight into buffer with rowBytes equal to the stride.
    rgb.format = AVIF_RGB_FORMAT_BGR;
    rgb.depth = 8;
    BarePicture picture;
    picture.width = static_cast<int>(image->width);
    picture.height = static_cast<int>(image->height);
    picture.stride = static_cast<std::size_t>(picture.width) * 3;
    const auto buffer = Buffer(picture.stride * static_cast<std::size_t>(picture.height));
    rgb.pixels = buffer.get();
    rgb.rowBytes = static_cast<std::uint32_t>(picture.stride);
    if (avifImageYUVToRGB(image.get(), &rgb) != AVIF_RESULT_OK)
        return {};
    picture.pixels = buffer.get();
    picture.owner = buffer;
    return picture;
}

// ---------------------------------------------------------------------------
// SVG and gdk-pixbuf: GLib objects

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct DestroyCairo {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// A GError out-parameter that frees what it was given.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() { g_clear_error(&error_); }
    // Clears any earlier error before lending the slot, because GLib calls expect a GError** that
    // points at NULL. The last error is freed by the destructor.
    GError** Out()
    {
        g_clear_error(&error_);
        return &error_;
    }

private:
    GError* error_ = nullptr;
};

BarePicture BareSvg(Bytes bytes)
{
    ErrorSlot error;
    const std::unique_ptr<RsvgHandle, UnrefObject> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(),
                                                                                   error.Out()));
    gdouble width = 0, height = 0;
    // Rejects data with no intrinsic pixel size, or smaller than one pixel in either direction.
    if (!handle || !rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || width < 1 ||
        height < 1)
        return {};
    BarePicture picture;
    // Rounded up so the surface holds the whole drawing: 100.4 becomes 101.
    picture.width = static_cast<int>(std::ceil(width));
    picture.height = static_cast<int>(std::ceil(height));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    // The surface goes to the owner at once, so every later return frees it.
    picture.owner = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return {};
    {
        // Scoped so the cairo context is destroyed before the surface is flushed and read.
        const std::unique_ptr<cairo_t, DestroyCairo> cairo(cairo_create(surface));
        // The viewport keeps the unrounded size.
        const RsvgRectangle viewport{0, 0, width, height};
        if (!rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, error.Out()))
            return {};
    }
    cairo_surface_flush(surface);
    picture.pixels = cairo_image_surface_get_data(surface);
    picture.stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    picture.bytesPerPixel = 4;  // premultiplied ARGB in native order: blue first here
    return picture;
}

BarePicture BarePixbuf(const char* type, Bytes bytes)
{
    ErrorSlot error;
    const std::unique_ptr<GdkPixbufLoader, UnrefObject> loader(gdk_pixbuf_loader_new_with_type(type, error.Out()));
    if (!loader)
        return {};
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), error.Out());
    // Closed whatever happened: a loader dropped open complains.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), error.Out());
    // The pixbuf belongs to the loader. It is referenced before the loader's unref at scope exit,
    // and not taken at all on failure.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || pixbuf == nullptr)
        return {};
    BarePicture picture;
    picture.owner = std::shared_ptr<GdkPixbuf>(GDK_PIXBUF(g_object_ref(pixbuf)), g_object_unref);
    picture.width = gdk_pixbuf_get_width(pixbuf);
    picture.height = gdk_pixbuf_get_height(pixbuf);
    picture.stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    picture.bytesPerPixel = gdk_pixbuf_get_n_channels(pixbuf);
    // gdk-pixbuf stores red, green and blue, then alpha when there are four channels.
    picture.redFirst = true;
    picture.pixels = gdk_pixbuf_read_pixels(pixbuf);
    return picture;
}

} // namespace

// PNG has a label even though BareDecode returns nothing for it.
const char* BareName(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Png: return "libpng";
    case PictureKind::Jpeg: return "libjpeg-turbo JCS_EXT_BGR scanlines";
    case PictureKind::Gif: return "giflib DGifSlurp + colour table to BGR";
    case PictureKind::Webp: return "libwebp WebPDecodeBGR";
    case PictureKind::Avif: return "libavif avifDecoderReadMemory + avifImageYUVToRGB (BGR, 8 bits)";
    case PictureKind::Svg: return "librsvg rsvg_handle_render_document on a cairo ARGB32 surface";
    case PictureKind::Ico: return "gdk-pixbuf loader \"ico\"";
    case PictureKind::Bmp: return "gdk-pixbuf loader \"bmp\"";
    }
    return "";
}

BarePicture BareDecode(PictureKind kind, Bytes bytes)
{
    switch (kind) {
    case PictureKind::Jpeg: return BareJpeg(bytes);
    case PictureKind::Gif: return BareGif(bytes);
    case PictureKind::Webp: return BareWebp(bytes);
    case PictureKind::Avif: return BareAvif(bytes);
    case PictureKind::Svg: return BareSvg(bytes);
    case PictureKind::Ico: return BarePixbuf("ico", bytes);
    case PictureKind::Bmp: return BarePixbuf("bmp", bytes);
    case PictureKind::Png: return {};  // bench_preview measures PNG
    }
    // Reached only for a value outside the enum.
    return {};
}

} // namespace picturesbench
