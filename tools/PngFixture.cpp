/*
 * Builds PNG files in memory with libpng, either from a seeded hash pattern (Fixture) or from
 * samples the caller supplies (Image). Both paths pack samples into zero-filled rows that start on
 * byte boundaries, gather any palette and tRNS data, and pass the rows to EncodeRows. EncodeRows
 * writes the PNG through a callback that appends to a vector. Sample, PaletteEntry and Rgb8
 * recompute the stored pattern pixel by pixel, so decoded output can be checked without a
 * reference file. An empty vector stands for failure throughout, and WriteEncoded turns it into an
 * error message before any file is touched.
 */
#include "PngFixture.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace pngfixture {

// Gives 0 for any colour type outside the five listed; Encode and ImageIsConsistent reject a type
// on that 0.
int Channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 0;
    }
}

// Hashes the coordinates, channel and seed into 32 bits, stirs them, then keeps the low bitDepth
// bits. At depth 4 the result is h & 15, so 0..15; at depth 16 it is h & 65535. The palette
// branch's modulus by max + 1 keeps the same range.
std::uint32_t Sample(const Fixture& fixture, std::int32_t x, std::int32_t y, int c)
{
    const std::uint32_t max = (1u << fixture.bitDepth) - 1u;
    // A cheap integer hash keeps neighbouring pixels different, so that a
    // mirrored, flipped or shifted picture never matches by accident.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(c + 1) * 83492791u ^ fixture.seed * 2654435761u;
    // Xor-shifts and a multiply carry the high bits down into the low ones, which are the only
    // bits kept.
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    if (fixture.colorType == PNG_COLOR_TYPE_PALETTE)
        return h % (max + 1u);
    return h & max;
}

// Values wrap through the uint8_t casts: for i = 7, r is 270 mod 256 = 14, g is 178, and b is 714
// mod 256 = 202.
void PaletteEntry(int i, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    r = static_cast<std::uint8_t>(i * 37 + 11);
    g = static_cast<std::uint8_t>(255 - i * 11);
    b = static_cast<std::uint8_t>(i * 101 + 7);
}

namespace {

// Scales a sample to 0..255. A 16-bit sample is rounded, an 8-bit one is kept as is, and a lower
// depth uses v * 255 / max, so 2-bit 2 gives 170 and 1-bit 1 gives 255.
std::uint8_t To8(std::uint32_t v, int bitDepth)
{
    if (bitDepth == 16)
        return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u); // round(v * 255 / 65535)
    if (bitDepth == 8)
        return static_cast<std::uint8_t>(v);
    const std::uint32_t max = (1u << bitDepth) - 1u;
    return static_cast<std::uint8_t>(v * 255u / max);
}

// Carries the output vector to WriteToVector through libpng's io pointer.
struct WriteTarget {
    std::vector<unsigned char>* out;
};

// libpng calls this with each piece of encoded output in order, so the vector ends up holding the
// whole file.
void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
    target->out->insert(target->out->end(), data, data + length);
}

// Output goes to memory, so a flush has nothing to do.
void FlushNothing(png_structp) {}

// Kept free of C++ objects with destructors between setjmp and any longjmp.
bool EncodeRows(const Fixture& fixture, png_bytep* rows, png_color* palette, int paletteSize,
                png_bytep trnsAlpha, int trnsCount, png_color_16* trnsColour, WriteTarget* target)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a longjmp back to this setjmp. That path, like a failed info
    // struct, frees both structs and reports failure.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, target, WriteToVector, FlushNothing);
    // bitDepth and colorType are passed through unchecked. A pairing libpng does not allow makes
    // it raise an error, which lands in the setjmp branch above.
    png_set_IHDR(png, info, static_cast<png_uint_32>(fixture.width), static_cast<png_uint_32>(fixture.height),
                 fixture.bitDepth, fixture.colorType, fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (fixture.colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, paletteSize);
    // A tRNS chunk is written only when alpha entries or a colour-key pointer were given.
    if (trnsCount > 0 || trnsColour)
        png_set_tRNS(png, info, trnsAlpha, trnsCount, trnsColour);
    png_set_rows(png, info, rows);
    // PNG_TRANSFORM_IDENTITY takes the rows exactly as packed, including big-endian 16-bit samples
    // and high-bits-first packing.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

// Shows what a decoder would display. A palette pixel looks up its index, grey copies its one
// sample into r, g and b, and RGB or RGBA takes channels 0..2. Alpha (channel 1 or 3) is never
// read.
void Rgb8(const Fixture& fixture, std::int32_t x, std::int32_t y, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    switch (fixture.colorType) {
    case PNG_COLOR_TYPE_PALETTE:
        PaletteEntry(static_cast<int>(Sample(fixture, x, y, 0)), r, g, b);
        return;
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        r = g = b = To8(Sample(fixture, x, y, 0), fixture.bitDepth);
        return;
    default:
        r = To8(Sample(fixture, x, y, 0), fixture.bitDepth);
        g = To8(Sample(fixture, x, y, 1), fixture.bitDepth);
        b = To8(Sample(fixture, x, y, 2), fixture.bitDepth);
        return;
    }
}

std::vector<unsigned char> Encode(const Fixture& fixture)
{
    const int channels = Channels(fixture.colorType);
    // An unknown colour type or a size that is not positive gives the empty, failed result.
    if (channels == 0 || fixture.width <= 0 || fixture.height <= 0)
        return {};
    const std::size_t bitsPerPixel = static_cast<std::size_t>(channels) * static_cast<std::size_t>(fixture.bitDepth);
    // Rows round up to whole bytes: width 3 at 4 bits a pixel is 12 bits, so 2 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(fixture.width) * bitsPerPixel + 7) / 8;
    // Zero-filled, because packed samples are ORed into their byte.
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(fixture.height), 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(fixture.height));
    for (std::int32_t y = 0; y < fixture.height; ++y) {
        unsigned char* row = pixels.data() + rowBytes * static_cast<std::size_t>(y);
        rows[static_cast<std::size_t>(y)] = row;
        // bit counts from the start of the row, so each row begins on a byte boundary as PNG
        // needs.
        std::size_t bit = 0;
        for (std::int32_t x = 0; x < fixture.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = Sample(fixture, x, y, c);
                if (fixture.bitDepth == 16) {
                    // 16-bit samples are stored high byte first.
                    row[bit / 8] = static_cast<unsigned char>(v >> 8);
                    row[bit / 8 + 1] = static_cast<unsigned char>(v & 0xff);
                } else if (fixture.bitDepth == 8) {
                    row[bit / 8] = static_cast<unsigned char>(v);
                } else {
                    // Packed samples: the leftmost pixel in the high bits.
                    const int shift = 8 - fixture.bitDepth - static_cast<int>(bit % 8);
                    // At depth 4 the first sample (bit 0) shifts by 4 and the second (bit 4) by 0,
                    // filling one byte between them.
                    row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | (v << shift));
                }
                bit += static_cast<std::size_t>(fixture.bitDepth);
            }
        }
    }

    std::vector<png_color> palette;
    std::vector<png_byte> trnsAlpha;
    png_color_16 trnsColour{};
    bool colourKey = false;
    if (fixture.colorType == PNG_COLOR_TYPE_PALETTE) {
        // The palette gets all 2^bitDepth entries, so every index Sample can return has a colour.
        // With withTrns, entry i also gets alpha 255 - 7i: 255, 248, 241 and so on.
        const int entries = 1 << fixture.bitDepth;
        for (int i = 0; i < entries; ++i) {
            png_color c;
            PaletteEntry(i, c.red, c.green, c.blue);
            palette.push_back(c);
            if (fixture.withTrns)
                trnsAlpha.push_back(static_cast<png_byte>(255 - i * 7));
        }
    } else if (fixture.withTrns && (fixture.colorType == PNG_COLOR_TYPE_GRAY || fixture.colorType == PNG_COLOR_TYPE_RGB)) {
        // Grey and RGB images get a colour key equal to the samples of pixel (0, 0). That pixel,
        // and any other with the same values, shows as transparent.
        colourKey = true;
        // gray and red both take channel 0; libpng reads gray for grey images and red, green, blue
        // for RGB.
        trnsColour.gray = static_cast<png_uint_16>(Sample(fixture, 0, 0, 0));
        trnsColour.red = static_cast<png_uint_16>(Sample(fixture, 0, 0, 0));
        trnsColour.green = static_cast<png_uint_16>(fixture.colorType == PNG_COLOR_TYPE_RGB ? Sample(fixture, 0, 0, 1) : 0);
        trnsColour.blue = static_cast<png_uint_16>(fixture.colorType == PNG_COLOR_TYPE_RGB ? Sample(fixture, 0, 0, 2) : 0);
    }

    std::vector<unsigned char> out;
    WriteTarget target{&out};
    // colourKey decides whether a colour pointer is passed at all, and EncodeRows writes tRNS only
    // for a positive count or that pointer.
    const bool ok = EncodeRows(fixture, rows.data(), palette.empty() ? nullptr : palette.data(),
                               static_cast<int>(palette.size()), trnsAlpha.empty() ? nullptr : trnsAlpha.data(),
                               static_cast<int>(trnsAlpha.size()), colourKey ? &trnsColour : nullptr, &target);
    // A failure can leave partial output from WriteToVector, so it is cleared to keep empty
    // meaning failure.
    if (!ok)
        out.clear();
    return out;
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // The unique_ptr closes the file on the early returns.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return false;
    // Empty bytes skip fwrite and still leave an empty file behind.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return false;
    // On success the file is released and closed by hand, so fclose's result, which includes
    // errors from the final flush, decides the return value.
    return std::fclose(file.release()) == 0;
}

namespace {

// Writes what Encode or EncodeImage made, where empty means they failed.
bool WriteEncoded(const std::string& path, const std::vector<unsigned char>& bytes, const char* encodeError,
                  std::string* error)
{
    // Empty input means the encoder failed, since a PNG is never empty. encodeError is reported
    // and no file is created.
    if (bytes.empty()) {
        if (error)
            *error = encodeError;
        return false;
    }
    if (!WriteBytes(path, bytes)) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

bool Write(const std::string& path, const Fixture& fixture, std::string* error)
{
    return WriteEncoded(path, Encode(fixture), "cannot encode this kind of PNG", error);
}

namespace {

bool ImageIsConsistent(const Image& image)
{
    const int channels = Channels(image.colorType);
    const int depth = image.bitDepth;
    // Each side must be 1..65536 pixels.
    if (channels == 0 || image.width <= 0 || image.height <= 0 || image.width > 0x10000 || image.height > 0x10000)
        return false;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return false;
    // For example, 19 x 19 RGBA needs 19 * 19 * 4 = 1444 samples.
    const std::size_t expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                                 static_cast<std::size_t>(channels);
    if (image.samples.size() != expected)
        return false;
    std::uint32_t limit = (1u << depth) - 1u;
    // Palette images cap samples at the last palette entry rather than the depth maximum: 8
    // entries at depth 4 allow indices 0..7, not 0..15. The palette may not outgrow 2^depth, and
    // tRNS may not outnumber the palette.
    if (image.colorType == PNG_COLOR_TYPE_PALETTE) {
        if (depth > 8 || image.palette.empty() || image.palette.size() > (1u << depth) ||
            image.paletteAlpha.size() > image.palette.size())
            return false;
        limit = static_cast<std::uint32_t>(image.palette.size()) - 1u;
    } else if (!image.palette.empty() || !image.paletteAlpha.empty()) {
        // Other colour types must carry neither a palette nor palette alpha.
        return false;
    }
    // Every sample is checked, so a single out-of-range value fails the whole image.
    for (const std::uint16_t sample : image.samples)
        if (sample > limit)
            return false;
    return true;
}

} // namespace

std::vector<unsigned char> EncodeImage(const Image& image)
{
    if (!ImageIsConsistent(image))
        return {};
    const int channels = Channels(image.colorType);
    const std::size_t samplesPerRow = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(channels);
    // A row holds width * channels samples; for example, 32 palette indices at 4 bits make 16
    // bytes.
    const std::size_t rowBytes = (samplesPerRow * static_cast<std::size_t>(image.bitDepth) + 7) / 8;
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(image.height), 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        unsigned char* row = pixels.data() + rowBytes * y;
        rows[y] = row;
        // samples is row-major, so row y starts at samplesPerRow * y.
        const std::uint16_t* in = image.samples.data() + samplesPerRow * y;
        for (std::size_t s = 0; s < samplesPerRow; ++s) {
            const std::uint32_t v = in[s];
            if (image.bitDepth == 16) {
                row[2 * s] = static_cast<unsigned char>(v >> 8);
                row[2 * s + 1] = static_cast<unsigned char>(v & 0xff);
            } else if (image.bitDepth == 8) {
                row[s] = static_cast<unsigned char>(v);
            } else {
                // Packed samples: the leftmost pixel in the high bits.
                const std::size_t bit = s * static_cast<std::size_t>(image.bitDepth);
                // The bit offset comes from the sample's index within the row, because each row
                // restarts at bit 0.
                const int shift = 8 - image.bitDepth - static_cast<int>(bit % 8);
                row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | (v << shift));
            }
        }
    }

    std::vector<png_color> palette;
    for (const auto& entry : image.palette)
        palette.push_back(png_color{entry[0], entry[1], entry[2]});
    std::vector<png_byte> trnsAlpha(image.paletteAlpha.begin(), image.paletteAlpha.end());

    // A Fixture carries only the header fields that EncodeRows reads (size, type, depth,
    // interlacing); seed and withTrns stay at their defaults and are not used there.
    Fixture fixture;
    fixture.width = image.width;
    fixture.height = image.height;
    fixture.colorType = image.colorType;
    fixture.bitDepth = image.bitDepth;
    fixture.interlaced = image.interlaced;
    std::vector<unsigned char> out;
    WriteTarget target{&out};
    // No colour key is passed, so an Image's transparency comes only from an alpha channel or
    // paletteAlpha.
    const bool ok = EncodeRows(fixture, rows.data(), palette.empty() ? nullptr : palette.data(),
                               static_cast<int>(palette.size()), trnsAlpha.empty() ? nullptr : trnsAlpha.data(),
                               static_cast<int>(trnsAlpha.size()), nullptr, &target);
    if (!ok)
        out.clear();
    return out;
}

bool WriteImage(const std::string& path, const Image& image, std::string* error)
{
    return WriteEncoded(path, EncodeImage(image), "cannot encode this picture", error);
}

} // namespace pngfixture
