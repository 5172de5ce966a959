/*
 * Turns a Photo's packed RGB rows into JPEG, GIF, WebP and AVIF files held in memory, each through
 * its C library. Every library resource is owned by a unique_ptr deleter, so each early return
 * releases it. JPEG errors unwind by longjmp from AbandonJpeg to the setjmp in CompressRows, and
 * giflib writes through AppendOutput into a Bytes vector. GIF colours go onto a fixed 3-3-2
 * palette with a 4 x 4 ordered dither. EncodeAvif uses libavif's own encoder when there is one,
 * else runs avifenc on a PNG in a folder, and reports the route in *how.
 */
#include "LibraryEncoders.h"

#include "BenchSupport.h"
#include "PngFixture.h"

#include <avif/avif.h>
#include <gif_lib.h>
#include <webp/encode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <unistd.h>

namespace picturesbench {
namespace {

// ---------------------------------------------------------------------------
// JPEG

struct JpegSink {
    // Holds everything the error path needs in one object, so AbandonJpeg can reach the jump
    // buffer through client_data.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf recovery{};
    unsigned char* out = nullptr;  // malloc'd by jpeg_mem_dest
    unsigned long size = 0;
};

struct DestroyCompress {
    void operator()(jpeg_compress_struct* info) const { jpeg_destroy_compress(info); }
};

struct FreeMalloced {
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};

[[noreturn]] void AbandonJpeg(j_common_ptr common)
{
    // Replaces libjpeg's default error exit, which ends the process; jumping back instead makes
    // CompressRows return false.
    std::longjmp(static_cast<JpegSink*>(common->client_data)->recovery, 1);
}

// libjpeg's errors longjmp back here: nothing with a destructor in this frame.
bool CompressRows(JpegSink& sink, const Photo& photo, int quality, bool progressive)
{
    // Returns 0 on the first pass. A longjmp from AbandonJpeg comes back here with 1, whichever
    // libjpeg call below failed.
    if (setjmp(sink.recovery))
        return false;
    jpeg_create_compress(&sink.info);
    jpeg_mem_dest(&sink.info, &sink.out, &sink.size);
    sink.info.image_width = static_cast<JDIMENSION>(photo.width);
    sink.info.image_height = static_cast<JDIMENSION>(photo.height);
    sink.info.input_components = 3;
    sink.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&sink.info);
    // TRUE limits the quantisation tables to baseline-compatible values.
    jpeg_set_quality(&sink.info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&sink.info);
    jpeg_start_compress(&sink.info, TRUE);
    while (sink.info.next_scanline < sink.info.image_height) {
        // Passes one row per call, and next_scanline advances with each. libjpeg's row type is
        // non-const, though the rows are only read.
        JSAMPROW row = const_cast<JSAMPROW>(photo.Row(static_cast<int>(sink.info.next_scanline)));
        jpeg_write_scanlines(&sink.info, &row, 1);
    }
    jpeg_finish_compress(&sink.info);
    return true;
}

// ---------------------------------------------------------------------------
// GIF

struct CloseGifOutput {
    // Closes without asking for an error code. EncodeGif releases this owner when it needs the
    // close's result.
    void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
using GifOutput = std::unique_ptr<GifFileType, CloseGifOutput>;

struct FreeColourMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// giflib's output function: appends to the Bytes in UserData; 0 (an error to
// giflib) when memory runs out, for nothing may be thrown through it.
int AppendOutput(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return size;
}

// Dither thresholds 0 to 15, chosen by the pixel's position.
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Palette entry index of a 3-3-2 colour.
int Quantised(const std::uint8_t* rgb, int threshold)
{
    // A channel v with threshold t becomes min(steps, (v*steps*16 + t*255) / 4080). Red 128 with t
    // 0 gives 14336/4080 = 3; with t 15 it gives 18161/4080 = 4.
    const auto level = [threshold](int value, int bits) {
        const int steps = (1 << bits) - 1;
        const int scaled = value * steps * 16 + threshold * 255;  // dither by up to one step
        return std::min(steps, scaled / (255 * 16));
    };
    // Red and green get 3 bits each and blue 2, packed as rrrgggbb to match the palette index
    // built in EncodeGif.
    return level(rgb[0], 3) << 5 | level(rgb[1], 3) << 2 | level(rgb[2], 2);
}

// ---------------------------------------------------------------------------
// WebP

struct FreeWebp {
    void operator()(std::uint8_t* bytes) const { WebPFree(bytes); }
};

// ---------------------------------------------------------------------------
// AVIF

struct DestroyAvifImage {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct DestroyAvifEncoder {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct FreeRwData {
    void operator()(avifRWData* data) const { avifRWDataFree(data); }
};

// About 100 KiB at 1080p, as the lossy WebP (quantizers 0 to 63, lower
// better: past 24 the grain is smoothed away and the file is a tenth of a
// photo's). Speed 8 keeps making a 1080p picture under a second.
constexpr int kAvifMinQuantizer = 14;
constexpr int kAvifMaxQuantizer = 24;
constexpr int kAvifSpeed = 8;

Bytes EncodeAvifHere(const Photo& photo)
{
    // An 8-bit 4:2:0 YUV image of the photo's size; the RGB below is converted into its planes.
    const std::unique_ptr<avifImage, DestroyAvifImage> image(
        avifImageCreate(static_cast<uint32_t>(photo.width), static_cast<uint32_t>(photo.height), 8,
                        AVIF_PIXEL_FORMAT_YUV420));
    if (!image)
        return {};
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = AVIF_RGB_FORMAT_RGB;
    rgb.depth = 8;
    // Lends the photo's packed RGB to the conversion, with rowBytes of width*3 to match it.
    rgb.pixels = const_cast<std::uint8_t*>(photo.rgb.data());
    rgb.rowBytes = static_cast<uint32_t>(photo.width) * 3;
    if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK)
        return {};
    const std::unique_ptr<avifEncoder, DestroyAvifEncoder> encoder(avifEncoderCreate());
    if (!encoder)
        return {};
    // Thread count, speed, quantisers and 4:2:0 match the avifenc arguments in EncodeAvifWithTool,
    // so both routes encode alike.
    encoder->maxThreads = 2;
    encoder->speed = kAvifSpeed;
    encoder->minQuantizer = kAvifMinQuantizer;
    encoder->maxQuantizer = kAvifMaxQuantizer;
    avifRWData output = AVIF_DATA_EMPTY;
    // owned frees what avifEncoderWrite put in output on every return, after the bytes have been
    // copied out.
    const std::unique_ptr<avifRWData, FreeRwData> owned(&output);
    if (avifEncoderWrite(encoder.get(), image.get(), &output) != AVIF_RESULT_OK)
        return {};
    return Bytes(output.data, output.data + output.size);
}

Bytes EncodeAvifWithTool(const Photo& photo, const std::string& folder)
{
    pngfixture::Image image;
    image.width = photo.width;
    image.height = photo.height;
    // PNG colour type 2 is truecolour RGB, matching the photo's 3 samples a pixel.
    image.colorType = 2;
    image.samples.assign(photo.rgb.begin(), photo.rgb.end());
    const std::string png = folder + "/avif-source.png";
    const std::string avif = folder + "/avif-made.avif";
    if (!pngfixture::WriteImage(png, image) ||
        !bench::RunWhole({"avifenc", "-s", std::to_string(kAvifSpeed), "-j", "2", "--min",
                          std::to_string(kAvifMinQuantizer), "--max", std::to_string(kAvifMaxQuantizer), "-y", "420",
                          png, avif})
             .succeeded)
        return {};
    // A missing or unreadable file gives empty bytes, the same as any other failure.
    std::ifstream in(avif, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

Bytes EncodeJpeg(const Photo& photo, int quality, bool progressive)
{
    JpegSink sink;
    sink.info.err = jpeg_std_error(&sink.errors);
    sink.errors.error_exit = AbandonJpeg;
    sink.info.client_data = &sink;  // kept by jpeg_create_compress
    // Destroys the compressor on every return, including one after a longjmp out of CompressRows.
    const std::unique_ptr<jpeg_compress_struct, DestroyCompress> handle(&sink.info);
    const bool compressed = CompressRows(sink, photo, quality, progressive);
    // Takes the malloc'd buffer only after compression, so it is freed whether compression
    // finished or not.
    const std::unique_ptr<unsigned char, FreeMalloced> out(sink.out);
    if (!compressed || out == nullptr)
        return {};
    return Bytes(out.get(), out.get() + sink.size);
}

Bytes EncodeGif(const Photo& photo, int frames)
{
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        // Entry i undoes Quantised: the 3-bit levels are scaled by 255/7 and the 2-bit blue by
        // 255/3, so index 255 is white.
        colours[i].Red = static_cast<GifByteType>((i >> 5) * 255 / 7);
        colours[i].Green = static_cast<GifByteType>(((i >> 2) & 7) * 255 / 7);
        colours[i].Blue = static_cast<GifByteType>((i & 3) * 255 / 3);
    }
    const std::unique_ptr<ColorMapObject, FreeColourMap> map(GifMakeMapObject(256, colours));
    Bytes bytes;
    int error = 0;
    // giflib appends straight into bytes through AppendOutput, so bytes must outlive gif.
    GifOutput gif(EGifOpen(&bytes, AppendOutput, &error));
    // The one global palette serves every frame; each image descriptor passes no map of its own.
    if (!map || !gif || EGifPutScreenDesc(gif.get(), photo.width, photo.height, 8, 0, map.get()) == GIF_ERROR)
        return {};
    if (frames > 1) {
        // NETSCAPE2.0: loop count 0, for ever.
        const GifByteType loop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), sizeof loop, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            return {};
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(photo.width));
    for (int frame = 0; frame < frames; ++frame) {
        if (frames > 1) {
            // Graphic control: no disposal, a delay of 10 hundredths, no transparency.
            const GifByteType control[] = {0, 10, 0, 0};
            if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof control, control) == GIF_ERROR)
                return {};
        }
        if (EGifPutImageDesc(gif.get(), 0, 0, photo.width, photo.height, false, nullptr) == GIF_ERROR)
            return {};
        for (int y = 0; y < photo.height; ++y) {
            const std::uint8_t* rgb = photo.Row(y);
            for (int x = 0; x < photo.width; ++x)
                line[static_cast<std::size_t>(x)] =
                    static_cast<GifPixelType>(Quantised(rgb + x * 3, kBayer4[(y + frame) % 4][x % 4]));
            if (EGifPutLine(gif.get(), line.data(), photo.width) == GIF_ERROR)
                return {};
        }
    }
    // release hands the handle to this close, so the deleter does not close it a second time. The
    // close writes the last data into bytes.
    if (EGifCloseFile(gif.release(), &error) != GIF_OK)
        return {};
    return bytes;
}

Bytes EncodeWebp(const Photo& photo, float quality, bool lossless)
{
    std::uint8_t* out = nullptr;
    // Rows are packed with no padding, 3 bytes a pixel.
    const int stride = photo.width * 3;
    const std::size_t size = lossless ? WebPEncodeLosslessRGB(photo.rgb.data(), photo.width, photo.height, stride, &out)
                                      : WebPEncodeRGB(photo.rgb.data(), photo.width, photo.height, stride, quality, &out);
    const std::unique_ptr<std::uint8_t, FreeWebp> owned(out);
    // libwebp allocates out itself; a size of 0 means the encode failed.
    if (size == 0 || !owned)
        return {};
    return Bytes(owned.get(), owned.get() + size);
}

Bytes EncodeAvif(const Photo& photo, const std::string& folder, std::string* how)
{
    // Asks for any codec that can encode; a null name means libavif here can only decode.
    if (avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE) != nullptr) {
        *how = std::string("libavif's encoder (") + avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE) +
               ")";
        return EncodeAvifHere(photo);
    }
    // Only this path is checked for execute permission before avifenc is run by name.
    if (::access("/usr/bin/avifenc", X_OK) == 0) {
        *how = "avifenc (libavif here has no encoder)";
        return EncodeAvifWithTool(photo, folder);
    }
    *how = "no AVIF: libavif here has no encoder and avifenc (package libavif-bin) is not installed";
    return {};
}

} // namespace picturesbench
