#include "modPNG.h"

#include "PictureBox.h"
#include "PngLibrary.h"
#include "cDIBSection.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csetjmp>
#include <memory>
#include <new>
#include <vector>

namespace modPNG {

const int PreviewTransforms = PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_BGR |
                              PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_SCALE_16;

namespace {

// ---------------------------------------------------------------------------
// The binding. libpng is linked directly; its input is a PngSource. A file
// is opened through the platform's regular-file open (never blocking: a FIFO
// or a device in the cache cannot freeze the window; nothing but a regular
// file) and read straight from its descriptor through a small buffer: no C
// stream, no switch back to blocking mode, which a small emoticon would pay
// for as much as it pays for its decode.

class FileSource final : public PngSource {
public:
    explicit FileSource(platform::UniqueFd fd) : fd_(std::move(fd)) {}
    std::ptrdiff_t Read(void* buffer, std::size_t size) override
    {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < size) {
            if (next_ == end_) {
                // Large requests go straight to the caller's memory.
                if (size - done >= sizeof buffer_) {
                    const ssize_t got = platform::ReadSome(fd_.get(), out + done, size - done);
                    if (got <= 0)
                        return got < 0 && done == 0 ? -1 : static_cast<std::ptrdiff_t>(done);
                    done += static_cast<std::size_t>(got);
                    continue;
                }
                const ssize_t got = platform::ReadSome(fd_.get(), buffer_, sizeof buffer_);
                if (got <= 0)
                    return got < 0 && done == 0 ? -1 : static_cast<std::ptrdiff_t>(done);
                next_ = 0;
                end_ = static_cast<std::size_t>(got);
            }
            const std::size_t take = std::min(size - done, end_ - next_);
            std::memcpy(out + done, buffer_ + next_, take);
            next_ += take;
            done += take;
        }
        return static_cast<std::ptrdiff_t>(done);
    }
    void Close() override { fd_.Close(); }

private:
    platform::UniqueFd fd_;
    unsigned char buffer_[16 * 1024];
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

// The binding's stream functions: open (regular files only), read all of a
// request or fail, close.
std::unique_ptr<PngSource> crt_fopen(const char* path, platform::LinkPolicy links)
{
    platform::UniqueFd fd = platform::OpenRegularFileNonBlocking(path, links);
    if (!fd)
        return nullptr;
    return std::make_unique<FileSource>(std::move(fd));
}

std::size_t crt_fread(void* buffer, std::size_t size, PngSource& source)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::ptrdiff_t got = source.Read(out + done, size - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void crt_fclose(PngSource& source) { source.Close(); }

// ---------------------------------------------------------------------------
// Limits. libpng's own defaults depend on how it was built; these are set on
// every read state so that a hostile header or chunk costs little.

// Sides beyond this are refused by libpng while it reads the header.
constexpr png_uint_32 MaxSidePixels = 1000000;
// No ancillary chunk is kept, but its length is still checked against this
// before anything is read into memory.
constexpr png_alloc_size_t MaxChunkBytes = 8 * 1024 * 1024;
constexpr png_uint_32 MaxCachedChunks = 128;
// Image data read after the last row: a well-made file has at most the few
// bytes that end its compressed stream. libpng inflates any surplus to its
// end, and a megabyte of it can stand for a gigabyte of zeros.
constexpr std::size_t MaxSurplusImageBytes = 4096;

// libpng reports errors by calling this, which must not return: it goes back
// to the recovery point that ReadHeader or ReadRows set.
[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    Png().longjmp(png, 1);
    std::abort();  // not reached: png_longjmp does not return
}

// Warnings (a damaged ancillary chunk, extra data after the image) do not
// stop the preview and are not shown.
void OnPngWarning(png_structp, png_const_charp) {}

// What one decode holds, as raw handles so that ReadHeader and ReadRows can
// work on them across setjmp and longjmp.
struct Decoder {
    PngSource* source = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    std::size_t surplusBytes = 0; // image data read after the last row
};

// True once libpng has decoded the last row (of the last pass): it then
// reads on only to the end of the compressed stream.
bool RowsComplete(png_structp png, png_infop info)
{
    return Png().get_current_pass_number(png) >= 7 ||
           Png().get_current_row_number(png) >= Png().get_image_height(png, info);
}

// The chunk type as png_get_io_chunk_type reports it: the four letters,
// big-endian.
constexpr png_uint_32 ChunkIDAT = png_uint_32{'I'} << 24 | png_uint_32{'D'} << 16 | png_uint_32{'A'} << 8 | 'T';

// libpng's input: the source, read with crt_fread, counting the image data
// that comes after the last row. (libpng reads that surplus while it
// finishes the last row, inside png_read_image.)
void ReadFromStream(png_structp png, png_bytep data, std::size_t length)
{
    auto* d = static_cast<Decoder*>(Png().get_io_ptr(png));
    if (Png().get_io_chunk_type(png) == ChunkIDAT && (Png().get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_DATA &&
        RowsComplete(png, d->info)) {
        d->surplusBytes += length;
        if (d->surplusBytes > MaxSurplusImageBytes)
            Png().error(png, "Too much image data");
    }
    if (crt_fread(data, length, *d->source) != length)
        Png().error(png, "Read Error");
}

// Owns a Decoder's handles and releases them in the loader's order: the read
// state with both infos, then the source.
class DecodeSession {
public:
    explicit DecodeSession(PngSource& source) { decoder.source = &source; }
    ~DecodeSession() { Release(); }
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;

    void Release()
    {
        if (decoder.png != nullptr)
            Png().destroy_read_struct(&decoder.png, &decoder.info, &decoder.endInfo);
        if (decoder.source != nullptr) {
            crt_fclose(*decoder.source);
            decoder.source = nullptr;
        }
    }

    Decoder decoder;
};

// Reads the header, refuses a picture too large to preview, and sets up the
// transforms of PreviewTransforms as png_read_png applies them. libpng's
// errors longjmp back into this frame, so nothing with a destructor may live
// here.
bool ReadHeader(Decoder* d)
{
    png_structp png = d->png;
    png_infop info = d->info;
    if (setjmp(PngJumpBuffer(png)))
        return false;

    Png().set_read_fn(png, d, ReadFromStream);
    Png().set_sig_bytes(png, 8);
    Png().set_user_limits(png, MaxSidePixels, MaxSidePixels);
    Png().set_chunk_malloc_max(png, MaxChunkBytes);
    Png().set_chunk_cache_max(png, MaxCachedChunks);
    // Only the pixels are shown: text, colour profiles and the other ancillary
    // chunks are passed over unread (nothing inflated, nothing stored). IHDR,
    // PLTE, tRNS, IDAT and IEND are still handled.
    Png().set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);

    Png().read_info(png, info);
    if (!FitsPreviewBudget(Png().get_image_width(png, info), Png().get_image_height(png, info)))
        return false;

    Png().set_scale_16(png);
    Png().set_strip_alpha(png);
    if (Png().get_bit_depth(png, info) < 8 || Png().get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE ||
        Png().get_valid(png, info, PNG_INFO_tRNS) != 0)
        Png().set_expand(png);
    Png().set_bgr(png);
    Png().set_gray_to_rgb(png);
    Png().set_interlace_handling(png);
    Png().read_update_info(png, info);

    // Every kind of PNG comes out of those transforms as 8-bit blue-green-red;
    // anything else would not fit the bitmap's rows.
    return Png().get_bit_depth(png, info) == 8 && Png().get_channels(png, info) == 3 &&
           Png().get_rowbytes(png, info) == std::size_t{Png().get_image_width(png, info)} * 3;
}

// Decodes every row (all passes of an interlaced image) into the given row
// addresses, then reads the rest of the file. Plain frame, as in ReadHeader.
bool ReadRows(Decoder* d, png_bytepp rows)
{
    png_structp png = d->png;
    if (setjmp(PngJumpBuffer(png)))
        return false;
    Png().read_image(png, rows);
    Png().read_end(png, d->info);
    return true;
}

// From the signature test to the header. False when the data is not a PNG,
// the read state cannot be made, or the header is refused.
bool Open(Decoder& d)
{
    if (!LoadPng())
        return false;
    png_byte signature[8] = {};
    crt_fread(signature, sizeof signature, *d.source);
    if (Png().sig_cmp(signature, 0, sizeof signature) != 0)
        return false;

    d.png = Png().create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (d.png == nullptr)
        return false;
    d.info = Png().create_info_struct(d.png);
    d.endInfo = Png().create_info_struct(d.png);
    if (d.info == nullptr || d.endInfo == nullptr)
        return false;
    return ReadHeader(&d);
}

} // namespace

bool DecodePngInto(PngSource& source, PictureCanvas& canvas)
{
    // Declared before the session, so that on every path the read state and
    // the source go first, then the row table.
    std::vector<png_bytep> rows;
    DecodeSession session(source);
    Decoder& d = session.decoder;
    if (!Open(d))
        return false;

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int header[5] = {};
    Png().get_IHDR(d.png, d.info, &width, &height, &header[0], &header[1], &header[2], &header[3], &header[4]);
    // libpng keeps both sides within 31 bits, and ReadHeader within the budget.
    const auto imageWidth = static_cast<std::int32_t>(width);
    const auto imageHeight = static_cast<std::int32_t>(height);
    if (!canvas.Begin(imageWidth, imageHeight) ||
        Png().get_rowbytes(d.png, d.info) > static_cast<std::size_t>(imageWidth) * 3)
        return false;

    // libpng decodes straight into the bitmap's rows: no row is copied a
    // second time, and the padding after each row's last pixel is left alone.
    try {
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int32_t r = 0; r < imageHeight; ++r)
        rows[static_cast<std::size_t>(r)] = canvas.Row(r);
    if (!ReadRows(&d, rows.data()))
        return false;
    session.Release();
    return true;
}

bool DecodePng(std::span<const unsigned char> bytes, PictureCanvas& canvas)
{
    MemorySource source(bytes);
    return DecodePngInto(source, canvas);
}

bool LoadPngPreviewFrom(PngSource& source, platform::PictureBox& pictureBox)
{
    PictureCanvas canvas;
    return DecodePngInto(source, canvas) && canvas.ShowIn(pictureBox);
}

bool LoadPngPreview(const std::string& fullPath, platform::PictureBox& pictureBox, platform::LinkPolicy links)
{
    // A NUL inside the path would name another file once handed on as a C string.
    if (fullPath.find('\0') != std::string::npos)
        return false;
    const std::unique_ptr<PngSource> source = crt_fopen(fullPath.c_str(), links);
    if (!source)
        return false;
    return LoadPngPreviewFrom(*source, pictureBox);
}

bool LoadPngPreviewFromFile(platform::UniqueFd file, platform::PictureBox& pictureBox)
{
    if (!file)
        return false;
    FileSource source(std::move(file));
    return LoadPngPreviewFrom(source, pictureBox);
}

std::ptrdiff_t MemorySource::Read(void* buffer, std::size_t size)
{
    const std::size_t take = std::min(size, bytes_.size() - next_);
    if (take != 0)
        std::memcpy(buffer, bytes_.data() + next_, take);
    next_ += take;
    return static_cast<std::ptrdiff_t>(take);
}

bool LoadPngPreviewFromMemory(std::span<const unsigned char> bytes, platform::PictureBox& pictureBox)
{
    MemorySource source(bytes);
    return LoadPngPreviewFrom(source, pictureBox);
}

bool PngDecoderLoaded(std::string* why)
{
    return LoadPng(why) != nullptr;
}

} // namespace modPNG
