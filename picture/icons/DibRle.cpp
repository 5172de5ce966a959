#include "DibRle.h"

#include <algorithm>
#include <cstring>

namespace dib {

namespace {

// The escapes that follow a zero count.
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;  // then right and up, a byte each
// Any larger escape is an absolute run of that many pixels.

// Where the stream draws: x across, y up from the bottom row. x stops at the
// width (anything further right is clipped), so no count can overflow it.
class Pen {
public:
    Pen(const DibFormat& format, const Palette& palette, PictureCanvas& canvas)
        : palette_(palette), canvas_(canvas), width_(static_cast<std::uint32_t>(format.width)),
          height_(static_cast<std::uint32_t>(format.height))
    {
    }

    bool InPicture() const { return y_ < height_; }
    bool PastRight() const { return x_ >= width_; }

    void Put(std::uint8_t index)
    {
        if (x_ >= width_ || y_ >= height_)
            return;
        std::uint8_t* row = canvas_.Row(static_cast<std::int32_t>(height_ - 1 - y_));
        std::memcpy(row + 3 * std::size_t{x_}, palette_.colours[index].data(), 3);
        ++x_;
    }
    void NextLine()
    {
        x_ = 0;
        ++y_;
    }
    void Move(std::uint8_t right, std::uint8_t up)
    {
        x_ = std::min(x_ + right, width_);
        y_ = std::min(y_ + up, height_);
    }

private:
    const Palette& palette_;
    PictureCanvas& canvas_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t x_ = 0;
    std::uint32_t y_ = 0;
};

// The index of pixel i of a run whose bytes start at data: RLE4 packs two,
// the high nibble first.
std::uint8_t IndexAt(const unsigned char* data, std::size_t i, bool nibbles)
{
    if (!nibbles)
        return data[i];
    return static_cast<std::uint8_t>(i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 0xF);
}

} // namespace

bool DrawRle(const DibFormat& format, const Palette& palette, Bytes stream, PictureCanvas& canvas)
{
    if ((format.compression != Compression::Rle8 && format.compression != Compression::Rle4) || format.topDown ||
        canvas.Width() != format.width || canvas.Height() != format.height)
        return false;
    const bool nibbles = format.compression == Compression::Rle4;
    Pen pen(format, palette, canvas);
    std::size_t at = 0;
    // Every command takes at least two bytes, so the loop ends within the stream.
    while (pen.InPicture() && stream.size() - at >= 2) {
        const std::uint8_t count = stream[at];
        const std::uint8_t value = stream[at + 1];
        at += 2;
        if (count != 0) {
            // An encoded run: count pixels of value (of its two nibbles, in turn).
            for (std::size_t i = 0; i < count && !pen.PastRight(); ++i)
                pen.Put(IndexAt(&value, nibbles ? i % 2 : 0, nibbles));
            continue;
        }
        if (value == kEndOfLine) {
            pen.NextLine();
        } else if (value == kEndOfBitmap) {
            break;
        } else if (value == kDelta) {
            if (stream.size() - at < 2)
                break;
            pen.Move(stream[at], stream[at + 1]);
            at += 2;
        } else {
            // An absolute run of value pixels, its bytes padded to a 16-bit
            // word; a run cut by the end of the stream draws what is there.
            const std::size_t bytes = nibbles ? (std::size_t{value} + 1) / 2 : value;
            const std::size_t present = std::min(bytes, stream.size() - at);
            const std::size_t pixels = nibbles ? std::min<std::size_t>(value, present * 2) : present;
            for (std::size_t i = 0; i < pixels && !pen.PastRight(); ++i)
                pen.Put(IndexAt(stream.data() + at, i, nibbles));
            at += std::min(bytes + bytes % 2, stream.size() - at);
        }
    }
    return true;
}

} // namespace dib
