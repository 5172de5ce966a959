#include "JpegDecoder.h"

#include "ExifOrientation.h"
#include "JpegLibrary.h"
#include "JpegMarkers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace {

using Bytes = std::span<const unsigned char>;

// ---------------------------------------------------------------------------
// Limits. The preview's budget bounds the bitmap; these bound what libjpeg
// spends on its own.

// A progressive (or any multi-scan) JPEG is held whole as DCT coefficients,
// two bytes each, before its first row comes out: at the budget's largest
// picture, 4:2:0, that is about 270 MiB; 4:4:4 at that size is refused.
constexpr std::uint64_t MaxCoefficientBytes = std::uint64_t{320} << 20;
// libjpeg's own allocations beside the coefficients: tables, a few rows of
// each component.
constexpr long MaxLibraryBytes = static_cast<long>(MaxCoefficientBytes + (std::uint64_t{64} << 20));
// Every scan walks every block of its components, however little data it
// holds: thousands of empty scans cost minutes. Real pictures have about ten.
constexpr int MaxScans = 1000;
// The same cost counted in blocks, for large pictures: a usual progressive
// picture at the largest size walks about 10 million.
constexpr std::uint64_t MaxScanBlockVisits = std::uint64_t{1} << 26;
// APP1 segments are kept whole for their EXIF: 64 KiB is the most a segment holds.
constexpr unsigned int MaxSavedApp1Bytes = 0xFFFF;
constexpr int Cmyk = 4;
constexpr int Bgr = 3;

// What one decode holds, as plain data so that the steps below can work on it
// across setjmp and longjmp. libjpeg finds it through client_data.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf recovery{};
    bool multipleScans = false;  // held whole as coefficients until the last scan
    int lastScan = 0;
    std::uint64_t blockVisits = 0;
};

// Releases what libjpeg allocated for the decode (nothing when it never got
// that far: the struct starts zeroed).
struct DestroyDecompress {
    void operator()(jpeg_decompress_struct* info) const { Jpeg().destroy_decompress(info); }
};
using DecompressHandle = std::unique_ptr<jpeg_decompress_struct, DestroyDecompress>;

// libjpeg reports errors by calling this, which must not return: it goes back
// to the recovery point of the step under way.
[[noreturn]] void Abandon(j_common_ptr common)
{
    std::longjmp(static_cast<Decoder*>(common->client_data)->recovery, 1);
}

// Warnings (corrupt data, a cut stream that libjpeg ends with a made-up EOI)
// do not stop the preview, as they do not stop a browser, and are not shown.
void Silent(j_common_ptr) {}

// Called as libjpeg reads the scans of a multi-scan picture: stops one
// whose scans would cost more than a picture is worth.
void CountScans(j_common_ptr common)
{
    auto* d = static_cast<Decoder*>(common->client_data);
    const jpeg_decompress_struct& info = d->info;
    if (info.input_scan_number == d->lastScan)
        return;
    d->lastScan = info.input_scan_number;
    for (int c = 0; c < info.comps_in_scan && c < MAX_COMPS_IN_SCAN; ++c) {
        const jpeg_component_info* component = info.cur_comp_info[c];
        d->blockVisits += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
    }
    if (d->lastScan > MaxScans || d->blockVisits > MaxScanBlockVisits)
        Abandon(common);
}

// The coefficients a multi-scan picture keeps: each component's blocks,
// rounded up to whole MCUs as libjpeg allocates them.
std::uint64_t WholeImageCoefficientBytes(const jpeg_decompress_struct& info)
{
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto roundUp = [](std::uint64_t blocks, int factor) {
            const auto f = static_cast<std::uint64_t>(factor > 0 ? factor : 1);
            return (blocks + f - 1) / f * f;
        };
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

// The orientation of the first EXIF APP1 that libjpeg kept.
int OrientationOf(const jpeg_decompress_struct& info)
{
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1)
            continue;
        if (const auto orientation = ExifOrientationOf(Bytes(marker->data, marker->data_length)))
            return *orientation;
    }
    return OrientationAsStored;
}

// Sets up the decompressor over the bytes and reads the headers up to the
// first scan. libjpeg's errors longjmp back into this frame, so nothing with
// a destructor may live here.
bool ReadHeader(Decoder* d, const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct* info = &d->info;
    info->err = Jpeg().std_error(&d->errors);
    d->errors.error_exit = Abandon;
    d->errors.output_message = Silent;
    info->client_data = d;
    if (setjmp(d->recovery))
        return false;
    Jpeg().create_decompress(info, JPEG_LIB_VERSION, sizeof *info);
    info->mem->max_memory_to_use = MaxLibraryBytes;
    d->progress.progress_monitor = CountScans;
    info->progress = &d->progress;
    Jpeg().mem_src(info, data, size);
    Jpeg().save_markers(info, JPEG_APP0 + 1, MaxSavedApp1Bytes);
    if (Jpeg().read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    d->multipleScans = Jpeg().has_multiple_scans(info) == TRUE;
    return true;
}

// Starts the decompression: a multi-scan picture is read whole here. Plain
// frame, as in ReadHeader.
bool Start(Decoder* d)
{
    if (setjmp(d->recovery))
        return false;
    return Jpeg().start_decompress(&d->info) == TRUE;
}

// Where decoded rows go: straight into the canvas's rows, or, when they must
// be converted or turned, through one row buffer.
struct RowTarget {
    PictureCanvas* canvas = nullptr;
    std::uint8_t* buffer = nullptr;  // null: straight into the canvas
    int orientation = OrientationAsStored;
    bool cmyk = false;
    bool inverted = false;  // Adobe's CMYK: 0 is full ink
};

// CMYK to blue, green, red in place, as browsers show CMYK without a colour
// profile: each colour is its ink times black, on Adobe's inverted values.
void CmykToBgr(std::uint8_t* row, std::int32_t width, bool inverted)
{
    const std::uint8_t flip = inverted ? 0 : 0xFF;
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t* in = row + static_cast<std::size_t>(x) * Cmyk;
        const unsigned c = in[0] ^ flip, m = in[1] ^ flip, y = in[2] ^ flip, k = in[3] ^ flip;
        std::uint8_t* out = row + static_cast<std::size_t>(x) * Bgr;  // never past the pixel just read
        out[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    }
}

// Decodes every row into the target. Plain frame, as in ReadHeader.
bool ReadRows(Decoder* d, const RowTarget* target)
{
    jpeg_decompress_struct* info = &d->info;
    if (setjmp(d->recovery))
        return false;
    while (info->output_scanline < info->output_height) {
        const auto y = static_cast<std::int32_t>(info->output_scanline);
        JSAMPROW row = target->buffer != nullptr ? target->buffer : target->canvas->Row(y);
        if (row == nullptr || Jpeg().read_scanlines(info, &row, 1) != 1)
            return false;
        if (target->buffer == nullptr)
            continue;
        const auto width = static_cast<std::int32_t>(info->output_width);
        if (target->cmyk)
            CmykToBgr(row, width, target->inverted);
        PlaceStoredRow(target->orientation, row, width, static_cast<std::int32_t>(info->output_height), y,
                       *target->canvas);
    }
    return true;
}

// A size the picture must at least be decoded at, as shown (after its EXIF
// orientation); none: its own size.
struct LeastSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The eighths libjpeg-turbo can scale to while it decodes (1/8 to 8/8): it
// does so in its inverse DCT, so a smaller scale costs less than the whole.
constexpr unsigned int ScaleDenominator = 8;

// libjpeg's scaled size of one side: ceil(side * eighths / 8).
JDIMENSION ScaledSide(JDIMENSION side, unsigned int eighths)
{
    return static_cast<JDIMENSION>((std::uint64_t{side} * eighths + ScaleDenominator - 1) / ScaleDenominator);
}

// The fewest eighths whose shown size is at least least in both directions;
// the whole picture when none is.
unsigned int EighthsFor(JDIMENSION shownWidth, JDIMENSION shownHeight, const LeastSize& least)
{
    for (unsigned int eighths = 1; eighths < ScaleDenominator; ++eighths) {
        if (ScaledSide(shownWidth, eighths) >= static_cast<std::uint64_t>(std::max(least.width, 0)) &&
            ScaledSide(shownHeight, eighths) >= static_cast<std::uint64_t>(std::max(least.height, 0)))
            return eighths;
    }
    return ScaleDenominator;
}

// The decode both entry points share: least none decodes the whole picture.
bool Decode(Bytes bytes, PictureCanvas& canvas, const std::optional<LeastSize>& least)
{
    // A stream cut before its first scan's data has nothing to show. One cut
    // later shows what was decoded, as browsers show a partial JPEG: libjpeg
    // is given it up to its last whole segment, ends it with a made-up EOI
    // and fills the rest as it fills missing data.
    const std::optional<JpegHeaders> headers = ReadJpegHeaders(bytes);
    if (!headers)
        return false;
    bytes = bytes.first(EndOfWholeSegments(bytes, headers->scanData));
    if (headers->scanData >= bytes.size() || !LoadJpeg())
        return false;

    // Declared before the handle, so that libjpeg's memory goes first.
    Decoder decoder;
    std::vector<std::uint8_t> rowBuffer;
    const DecompressHandle handle(&decoder.info);
    if (!ReadHeader(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size())))
        return false;

    jpeg_decompress_struct& info = decoder.info;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg turns YCCK into CMYK; everything else (grey, YCbCr, RGB) comes
    // out as the bitmap's blue, green, red.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;

    // The refusals look at the whole picture, whatever its scale: a
    // multi-scan picture's coefficients are held whole at any scale.
    const int orientation = OrientationOf(info);
    const bool swap = SwapsSides(orientation);
    if (!FitsPreviewBudget(swap ? info.image_height : info.image_width, swap ? info.image_width : info.image_height))
        return false;
    if (decoder.multipleScans && WholeImageCoefficientBytes(info) > MaxCoefficientBytes)
        return false;

    const unsigned int eighths =
        least ? EighthsFor(swap ? info.image_height : info.image_width, swap ? info.image_width : info.image_height,
                           *least)
              : ScaleDenominator;
    info.scale_num = eighths;
    info.scale_denom = ScaleDenominator;
    const JDIMENSION storedWidth = ScaledSide(info.image_width, eighths);
    const JDIMENSION storedHeight = ScaledSide(info.image_height, eighths);

    if (!Start(&decoder))
        return false;
    const int components = cmyk ? Cmyk : Bgr;
    if (info.output_width != storedWidth || info.output_height != storedHeight ||
        info.output_components != components)
        return false;
    const JDIMENSION shownWidth = swap ? storedHeight : storedWidth;
    const JDIMENSION shownHeight = swap ? storedWidth : storedHeight;
    if (!canvas.Begin(static_cast<std::int32_t>(shownWidth), static_cast<std::int32_t>(shownHeight)))
        return false;

    RowTarget target;
    target.canvas = &canvas;
    target.orientation = orientation;
    target.cmyk = cmyk;
    target.inverted = cmyk && info.saw_Adobe_marker;
    if (cmyk || orientation != OrientationAsStored) {
        try {
            rowBuffer.resize(static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(components));
        } catch (const std::bad_alloc&) {
            return false;
        }
        target.buffer = rowBuffer.data();
    }
    // The rows are all that is shown: whatever follows the last row (stray
    // data, a scan too many) is left unread. jpeg_finish_decompress would read
    // on to EOI and fail on a scan too many, which browsers pass over.
    return ReadRows(&decoder, &target);
}

} // namespace

bool JpegDecoderLoaded(std::string* why)
{
    return LoadJpeg(why) != nullptr;
}

bool DecodeJpeg(Bytes bytes, PictureCanvas& canvas)
{
    return Decode(bytes, canvas, std::nullopt);
}

bool DecodeJpegScaled(Bytes bytes, PictureCanvas& canvas, std::int32_t minWidth, std::int32_t minHeight)
{
    return Decode(bytes, canvas, LeastSize{minWidth, minHeight});
}

std::optional<PictureFacts> ReadJpegFacts(Bytes bytes)
{
    const std::optional<JpegHeaders> headers = ReadJpegHeaders(bytes);
    if (!headers)
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Jpeg;
    const bool swap = SwapsSides(headers->orientation);
    facts.width = swap ? headers->storedHeight : headers->storedWidth;
    facts.height = swap ? headers->storedWidth : headers->storedHeight;
    facts.frames = 1;
    return facts;
}
