// IconAssembler: writes Windows icon (.ico) and 8-bit bitmap (.bmp) files
// with exactly the bit depths and palettes we ask for. ImageMagick picks an
// icon image's depth by itself, so make-resources.sh draws and quantizes the
// pictures with it and hands the raw RGBA pixels to this tool.
//
//   IconAssembler ico OUT.ico WxH:BITS:FILE.rgba...   (BITS 4, 8 or 32)
//   IconAssembler bmp OUT.bmp WxH COLOURS FILE.rgba   (8 bits, COLOURS entries)
//
// In a 4- or 8-bit icon a pixel with alpha below 128 is transparent: its AND
// mask bit is set and its colour is black, which the AND/XOR drawing model
// needs to leave the screen untouched. Every other pixel must already use one
// of at most 2^BITS colours (black included when the image has transparency).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One pixel as readRgba takes it from the file: four bytes in the order red, green, blue, alpha.
struct Rgba {
    std::uint8_t r, g, b, a;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;  // top-down rows
};

// Little-endian: the low byte goes first, and the casts drop every bit above the sixteenth.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

// Packs a colour as 0x00RRGGBB and ignores alpha; this is the palette key and, with alpha added in
// the top byte, the value of a 32-bit pixel.
std::uint32_t rgbKey(const Rgba& p) {
    return (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
}

// std::stoi throws, for main to report, on text with no leading number or outside int; `used`
// rejects trailing text such as "16px", and both bounds are inclusive.
int parseInt(const std::string& text, int low, int high) {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size() || value < low || value > high)
        throw std::runtime_error("bad number: " + text);
    return value;
}

// Splits at the first 'x', so "16x16x2" fails on its height text "16x2"; each side must lie in 1
// to 256.
void parseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos) throw std::runtime_error("bad size: " + text);
    width = parseInt(text.substr(0, x), 1, 256);
    height = parseInt(text.substr(x + 1), 1, 256);
}

// The file must hold exactly width * height * 4 bytes: a 32x32 picture needs 4096.
Picture readRgba(const std::string& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const Bytes raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t expected = std::size_t(width) * std::size_t(height) * 4;
    if (raw.size() != expected)
        throw std::runtime_error(path + ": " + std::to_string(raw.size()) + " bytes, expected " +
                                 std::to_string(expected));
    Picture picture{width, height, {}};
    picture.pixels.reserve(expected / 4);
    for (std::size_t i = 0; i < raw.size(); i += 4)
        picture.pixels.push_back({raw[i], raw[i + 1], raw[i + 2], raw[i + 3]});
    return picture;
}

bool transparent(const Rgba& p) { return p.a < 128; }

// The colours of the opaque pixels in order of first use, black first when
// some pixel is transparent. Empty if there are more than maxColours.
std::optional<std::vector<std::uint32_t>> collectPalette(const Picture& picture,
                                                         std::size_t maxColours) {
    // The search is linear, pixels times colours. The size test follows the push, so the first
    // colour past maxColours fails; an opaque black pixel reuses the black entry 0.
    std::vector<std::uint32_t> palette;
    const bool anyTransparent =
        std::any_of(picture.pixels.begin(), picture.pixels.end(), transparent);
    if (anyTransparent) palette.push_back(0);
    for (const Rgba& p : picture.pixels) {
        if (transparent(p)) continue;
        const std::uint32_t key = rgbKey(p);
        if (std::find(palette.begin(), palette.end(), key) == palette.end()) {
            palette.push_back(key);
            if (palette.size() > maxColours) return std::nullopt;
        }
    }
    return palette;
}

// Callers pass only keys that collectPalette put into the palette, so the position found fits in a
// byte: at most 255.
std::uint8_t paletteIndex(const std::vector<std::uint32_t>& palette, std::uint32_t key) {
    const auto at = std::find(palette.begin(), palette.end(), key);
    return static_cast<std::uint8_t>(at - palette.begin());
}

// Bits per row are rounded up to a whole 32-bit word: 10 pixels at 4 bits make 40 bits, (40 + 31)
// / 32 = 2 words, 8 bytes; at 1 bit they make 1 word, 4 bytes.
std::size_t rowBytes(int width, int bits) { return (std::size_t(width) * bits + 31) / 32 * 4; }

// Writes the 40-byte BITMAPINFOHEADER: size, width, height, one plane, bit count, no compression,
// image bytes, resolution in pixels per metre, colours used, and 0 for colours important.
void putInfoHeader(Bytes& out, int width, int height, int bits, std::uint32_t imageBytes,
                   std::uint32_t coloursUsed) {
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits));
    put32(out, 0);  // BI_RGB
    put32(out, imageBytes);
    put32(out, 3780);  // 96 dots per inch
    put32(out, 3780);
    put32(out, coloursUsed);
    put32(out, 0);
}

// Always writes `entries` slots of blue, green, red, 0; slots the palette does not fill are black.
void putPalette(Bytes& out, const std::vector<std::uint32_t>& palette, std::size_t entries) {
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint32_t c = i < palette.size() ? palette[i] : 0;
        out.push_back(static_cast<std::uint8_t>(c));        // blue
        out.push_back(static_cast<std::uint8_t>(c >> 8));   // green
        out.push_back(static_cast<std::uint8_t>(c >> 16));  // red
        out.push_back(0);
    }
}

// Packs bottom-up rows of `bits`-wide samples, each row padded to 4 bytes.
template <typename Sample>
void putRows(Bytes& out, const Picture& picture, int bits, Sample sample) {
    // Rows go out from the last picture row up, the order a positive height means. Below a byte,
    // samples fill from the high bits: at 4 bits x = 0 takes the high nibble (shift 4) and x = 1
    // the low one (shift 0). Each sample must fit in `bits` bits.
    const std::size_t stride = rowBytes(picture.width, bits);
    for (int y = picture.height - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            const Rgba& p = picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
            const std::uint32_t v = sample(p);
            if (bits == 32) {
                // A 32-bit sample goes out little-endian, so 0xAARRGGBB is stored as blue, green,
                // red, alpha.
                for (int k = 0; k < 4; ++k)
                    row[std::size_t(x) * 4 + std::size_t(k)] = static_cast<std::uint8_t>(v >> (8 * k));
            } else {
                const std::size_t bit = std::size_t(x) * std::size_t(bits);
                const int shift = 8 - bits - int(bit % 8);
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << shift));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

// Builds one icon image with no file header: info header, palette for 4 and 8 bits, colour rows,
// then the 1-bit AND mask rows.
Bytes iconImage(const Picture& picture, int bits) {
    std::vector<std::uint32_t> palette;
    if (bits != 32) {
        auto collected = collectPalette(picture, std::size_t{1} << bits);
        if (!collected)
            throw std::runtime_error(std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                                     " has more colours than " + std::to_string(bits) + " bits hold");
        palette = std::move(*collected);
    }
    // For 16x16 at 4 bits: 8 * 16 = 128 colour bytes and 4 * 16 = 64 mask bytes, 192 in the
    // header.
    const std::size_t colourBytes = rowBytes(picture.width, bits) * std::size_t(picture.height);
    const std::size_t maskBytes = rowBytes(picture.width, 1) * std::size_t(picture.height);

    Bytes out;
    // An icon's header counts the colour rows and the mask rows together.
    putInfoHeader(out, picture.width, picture.height * 2, bits,
                  static_cast<std::uint32_t>(colourBytes + maskBytes), 0);
    if (bits == 32) {
        putRows(out, picture, 32, [](const Rgba& p) {
            return (std::uint32_t{p.a} << 24) | rgbKey(p);
        });
    } else {
        // The palette is padded to the full 16 or 256 entries, so colours used stays 0, meaning
        // all.
        putPalette(out, palette, std::size_t{1} << bits);
        putRows(out, picture, bits, [&](const Rgba& p) -> std::uint32_t {
            return transparent(p) ? 0 : paletteIndex(palette, rgbKey(p));
        });
    }
    // The mask is written for 32-bit images too, set where alpha is below 128.
    putRows(out, picture, 1, [](const Rgba& p) -> std::uint32_t { return transparent(p); });
    return out;
}

// Lays out the file: a 6-byte directory header, one 16-byte entry per image, then the images in
// the same order, each entry holding its image's size and offset.
Bytes iconFile(const std::vector<std::pair<Picture, int>>& images) {
    Bytes header;
    put16(header, 0);
    put16(header, 1);  // icon, not cursor
    put16(header, static_cast<std::uint32_t>(images.size()));
    Bytes body;
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& [picture, bits] : images) {
        const Bytes data = iconImage(picture, bits);
        // The size fields are one byte each, so 256 is stored as 0.
        header.push_back(static_cast<std::uint8_t>(picture.width == 256 ? 0 : picture.width));
        header.push_back(static_cast<std::uint8_t>(picture.height == 256 ? 0 : picture.height));
        // The colour count is 16 for 4 bits and 0 for 8 and 32 bits.
        header.push_back(static_cast<std::uint8_t>(bits < 8 ? 1u << bits : 0u));
        header.push_back(0);
        put16(header, 1);  // planes
        put16(header, static_cast<std::uint32_t>(bits));
        put32(header, static_cast<std::uint32_t>(data.size()));
        put32(header, offset);
        offset += static_cast<std::uint32_t>(data.size());
        body.insert(body.end(), data.begin(), data.end());
    }
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

// The colours argument is exact: the picture must use exactly that many distinct colours and no
// transparent pixel, so no black entry is added for transparency.
Bytes bitmapFile(const Picture& picture, std::size_t colours) {
    if (std::any_of(picture.pixels.begin(), picture.pixels.end(), transparent))
        throw std::runtime_error("a bitmap cannot hold transparent pixels");
    auto palette = collectPalette(picture, colours);
    if (!palette || palette->size() != colours)
        throw std::runtime_error("the picture does not use exactly " + std::to_string(colours) + " colours");
    const std::size_t pixelBytes = rowBytes(picture.width, 8) * std::size_t(picture.height);
    // 14-byte file header, 40-byte info header and 4 bytes per palette entry: 256 colours put the
    // pixels at 1078.
    const std::uint32_t pixelOffset = static_cast<std::uint32_t>(14 + 40 + 4 * colours);

    Bytes out{'B', 'M'};
    put32(out, static_cast<std::uint32_t>(pixelOffset + pixelBytes));
    put32(out, 0);
    put32(out, pixelOffset);
    putInfoHeader(out, picture.width, picture.height, 8, static_cast<std::uint32_t>(pixelBytes),
                  static_cast<std::uint32_t>(colours));
    putPalette(out, *palette, colours);
    putRows(out, picture, 8, [&](const Rgba& p) -> std::uint32_t { return paletteIndex(*palette, rgbKey(p)); });
    return out;
}

// Writes next to the target and renames over it, so a failure leaves no
// half-written file behind.
void writeFile(const std::string& path, const Bytes& data) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // close() flushes, so a failed final write shows in the stream state checked next.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary);
            throw std::runtime_error("cannot write " + path);
        }
    }
    // Without an error_code argument std::filesystem::rename throws on failure, and main reports
    // it.
    std::filesystem::rename(temporary, path);
}

int run(const std::vector<std::string>& args) {
    if (args.size() >= 3 && args[0] == "ico") {
        std::vector<std::pair<Picture, int>> images;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const std::string& item = args[i];
            const auto first = item.find(':');
            // The second colon is looked for only after the first; either missing rejects the
            // item. The path after it may itself hold colons.
            const auto second = first == std::string::npos ? first : item.find(':', first + 1);
            if (second == std::string::npos) throw std::runtime_error("bad image: " + item);
            int width = 0, height = 0;
            parseSize(item.substr(0, first), width, height);
            const int bits = parseInt(item.substr(first + 1, second - first - 1), 1, 32);
            if (bits != 4 && bits != 8 && bits != 32) throw std::runtime_error("unsupported depth in " + item);
            images.emplace_back(readRgba(item.substr(second + 1), width, height), bits);
        }
        writeFile(args[1], iconFile(images));
        return 0;
    }
    if (args.size() == 5 && args[0] == "bmp") {
        int width = 0, height = 0;
        parseSize(args[2], width, height);
        const int colours = parseInt(args[3], 2, 256);
        writeFile(args[1], bitmapFile(readRgba(args[4], width, height), std::size_t(colours)));
        return 0;
    }
    std::cerr << "usage: IconAssembler ico OUT.ico WxH:BITS:FILE.rgba...\n"
                 "       IconAssembler bmp OUT.bmp WxH COLOURS FILE.rgba\n";
    return 2;
}

}  // namespace

// Any std::exception, from the code's own checks, std::stoi or std::filesystem, ends the run with
// its message and status 1.
int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "IconAssembler: " << e.what() << '\n';
        return 1;
    }
}
