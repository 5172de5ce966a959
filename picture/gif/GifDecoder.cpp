#include "GifDecoder.h"

#include "GifBlocks.h"
#include "GifLibrary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using Bytes = std::span<const unsigned char>;

// A colour table as the canvas takes it: blue, green, red. Each of the 256
// indices a pixel can hold has an entry; those past the table's own size
// (or every one, when the file has no table) are black, as browsers show them.
constexpr int kPaletteEntries = 256;
using Palette = std::array<std::uint8_t, kPaletteEntries * 3>;

constexpr int kNoTransparency = -1;
// A Graphic Control Extension's block: flags (bit 0: an index is transparent),
// a 2-byte delay, then that index.
constexpr int kGraphicControlBytes = 4;
constexpr int kGraphicControlFlagsAt = 1;
constexpr int kGraphicControlIndexAt = 4;
constexpr GifByteType kTransparentFlag = 0x01;

// An interlaced image's rows come in four passes: every 8th row from row 0,
// every 8th from row 4, every 4th from row 2, every 2nd from row 1.
constexpr int kPassStart[] = {0, 4, 2, 1};
constexpr int kPassStep[] = {8, 8, 4, 2};

struct MemoryInput {
    Bytes bytes;
    std::size_t next = 0;
};

// giflib's input: the next bytes of the picture, fewer at its end.
int ReadInput(GifFileType* gif, GifByteType* out, int size)
{
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    if (size <= 0)
        return 0;
    const std::size_t take = std::min(static_cast<std::size_t>(size), input->bytes.size() - input->next);
    if (take != 0)
        std::memcpy(out, input->bytes.data() + input->next, take);
    input->next += take;
    return static_cast<int>(take);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        Gif().close_file(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Reads one extension to its end. A Graphic Control Extension says which
// index, if any, the next image leaves transparent; a later one replaces it.
bool ReadExtension(GifFileType* gif, int& transparent)
{
    int code = 0;
    GifByteType* block = nullptr;  // giflib's: its length, then its bytes
    if (Gif().get_extension(gif, &code, &block) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= kGraphicControlBytes)
        transparent = (block[kGraphicControlFlagsAt] & kTransparentFlag) != 0 ? block[kGraphicControlIndexAt]
                                                                              : kNoTransparency;
    while (block != nullptr) {
        if (Gif().get_extension_next(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

Palette MakePalette(const ColorMapObject* map)
{
    Palette palette{};
    if (map == nullptr || map->Colors == nullptr)
        return palette;
    const int count = std::clamp(map->ColorCount, 0, kPaletteEntries);
    for (int i = 0; i < count; ++i) {
        palette[static_cast<std::size_t>(i) * 3] = map->Colors[i].Blue;
        palette[static_cast<std::size_t>(i) * 3 + 1] = map->Colors[i].Green;
        palette[static_cast<std::size_t>(i) * 3 + 2] = map->Colors[i].Red;
    }
    return palette;
}

// Decodes the image whose descriptor giflib has just read onto the logical
// screen: at its offset, clipped to the screen, in its colour table (its own
// over the global one), its transparent pixels and the uncovered screen left
// black. Rows are decoded one at a time into a row of indices.
bool ReadFirstImage(GifFileType* gif, int transparent, PictureCanvas& canvas)
{
    const GifImageDesc& image = gif->Image;
    // A frame past the budget would cost its decoding time even where the
    // screen clips it away.
    if (image.Width <= 0 || image.Height <= 0 ||
        !FitsPreviewBudget(static_cast<std::uint64_t>(image.Width), static_cast<std::uint64_t>(image.Height)))
        return false;
    const Palette palette = MakePalette(image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap);
    if (!canvas.Begin(gif->SWidth, gif->SHeight))
        return false;
    std::vector<GifPixelType> line;
    try {
        line.resize(static_cast<std::size_t>(image.Width));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The pixels of each row that land on the screen.
    const int visible = std::clamp(gif->SWidth - image.Left, 0, image.Width);
    const auto readRow = [&](int row) {
        if (Gif().get_line(gif, line.data(), image.Width) == GIF_ERROR)
            return false;
        std::uint8_t* out = canvas.Row(image.Top + row);  // null below the screen
        if (out == nullptr || visible == 0)
            return true;
        out += static_cast<std::size_t>(image.Left) * 3;
        for (int x = 0; x < visible; ++x, out += 3) {
            const int index = line[static_cast<std::size_t>(x)];
            if (index != transparent)
                std::memcpy(out, palette.data() + static_cast<std::size_t>(index) * 3, 3);
        }
        return true;
    };
    if (!image.Interlace) {
        for (int row = 0; row < image.Height; ++row) {
            if (!readRow(row))
                return false;
        }
        return true;
    }
    for (std::size_t pass = 0; pass < std::size(kPassStart); ++pass) {
        for (int row = kPassStart[pass]; row < image.Height; row += kPassStep[pass]) {
            if (!readRow(row))
                return false;
        }
    }
    return true;
}

} // namespace

bool GifDecoderLoaded(std::string* why)
{
    return LoadGif(why) != nullptr;
}

bool DecodeGif(Bytes bytes, PictureCanvas& canvas)
{
    // The screen is the canvas: one past the budget (65,535 x 65,535) is
    // refused from its header, before the library is loaded.
    const auto screen = ReadGifScreen(bytes);
    if (!screen || !FitsPreviewBudget(screen->width, screen->height) || !LoadGif())
        return false;
    MemoryInput input{bytes};
    int error = 0;
    const GifHandle gif(Gif().open(&input, ReadInput, &error));
    if (!gif)
        return false;
    // Only the first image is read; what follows it (other frames, the
    // trailer) is never looked at, so a file cut after it still shows it.
    int transparent = kNoTransparency;
    for (;;) {  // every record read moves on through the bytes, so this ends with them
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (Gif().get_record_type(gif.get(), &type) == GIF_ERROR)
            return false;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif.get(), transparent))
                return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return false;  // the trailer before any image
        return Gif().get_image_desc(gif.get()) != GIF_ERROR && ReadFirstImage(gif.get(), transparent, canvas);
    }
}

std::optional<PictureFacts> ReadGifFacts(Bytes bytes)
{
    const auto layout = WalkGifBlocks(bytes);
    if (!layout || layout->width == 0 || layout->height == 0 || layout->frames == 0)
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Gif;
    facts.width = layout->width;
    facts.height = layout->height;
    facts.frames = layout->frames;
    return facts;
}
