/*
 * Builds picture files in memory without an image library: SVG as text, and BMP and ICO byte by
 * byte in little-endian order through Put16 and Put32. MakeSvg takes every colour, position and
 * size from Dice, which starts from a fixed state, so the same arguments always give the same
 * bytes. MakeBmp and MakeIco write a Photo's RGB rows bottom-up in BGR order after a shared
 * BITMAPINFOHEADER from PutInfoHeader. MakeIco adds an alpha byte to each pixel and a zeroed mask.
 */
#include "HandMadeFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace picturesbench {
namespace {

// Fixed byte sizes of the BMP file header, the info header, the icon directory header and one icon
// directory entry. The offsets written into each file are sums of these.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kIconHeaderBytes = 6;
constexpr std::size_t kIconEntryBytes = 16;
// The one-byte width and height fields of an icon entry can name no more than this.
constexpr int kLargestIconSide = 256;

// Writes the low 16 bits low byte first, so 0x1234 becomes 34 12.
void Put16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// Writes the low half, then the high half, so a 32-bit value also goes out little-endian.
void Put32(Bytes& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// BITMAPINFOHEADER, no compression, no palette.
void PutInfoHeader(Bytes& out, int width, int height, int bitCount, std::uint32_t imageBytes)
{
    Put32(out, kInfoHeaderBytes);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);  // planes
    Put16(out, static_cast<std::uint32_t>(bitCount));
    Put32(out, 0);  // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);  // colours used
    Put32(out, 0);  // colours important
}

// Bytes in one row, rounded up to a multiple of 4. Width 10 at 24 bits is 240 bits, and
// (240+31)/32*4 = 32 bytes, two of them padding.
std::uint32_t Stride(int width, int bitCount) { return (static_cast<std::uint32_t>(width) * bitCount + 31) / 32 * 4; }

// A small generator of the drawing's numbers, the same every run.
class Dice {
public:
    double Unit()
    {
        // The 64-bit state wraps modulo 2^64 as unsigned arithmetic. Its top 53 bits are then
        // scaled into a double in [0, 1).
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 53);
    }
    double Between(double low, double high) { return low + (high - low) * Unit(); }
    std::string Colour()
    {
        char text[8];
        // Each channel comes from its own range, so colours stay away from pure black and white.
        // Every value is below 256, so "#" plus six hex digits and the terminator fit in 8 bytes.
        std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(Between(20, 250)),
                      static_cast<unsigned>(Between(20, 230)), static_cast<unsigned>(Between(10, 200)));
        return text;
    }

private:
    // A fixed start, so every Dice produces the same sequence.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

} // namespace

Bytes MakeSvg(int width, int height, int shapes)
{
    // A fresh Dice on each call, so the drawing depends only on the arguments.
    Dice dice;
    const double w = width, h = height, size = std::min(w, h);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                       std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                       std::to_string(width) + " " + std::to_string(height) + "\">\n<defs>\n" +
                       "<linearGradient id=\"ground\" x1=\"0\" y1=\"0\" x2=\"0.3\" y2=\"1\">"
                       "<stop offset=\"0\" stop-color=\"#3a6ea5\"/><stop offset=\"0.55\" stop-color=\"#c9d6df\"/>"
                       "<stop offset=\"1\" stop-color=\"#7a5c3e\"/></linearGradient>\n";
    char line[512];
    // Defines gradient g<i> for each shape i inside defs, where the shapes below refer to it as
    // url(#g<i>). Every third gradient is linear with a random rotation; the rest are radial with
    // a random centre.
    for (int i = 0; i < shapes; ++i) {
        // The three colours are drawn before the gradient's own numbers. Reordering the draws
        // would change every later value, and with it the whole picture.
        const std::string inner = dice.Colour(), middle = dice.Colour(), outer = dice.Colour();
        if (i % 3 == 2) {
            std::snprintf(line, sizeof line,
                          "<linearGradient id=\"g%d\" gradientTransform=\"rotate(%.0f 0.5 0.5)\">"
                          "<stop offset=\"0\" stop-color=\"%s\"/><stop offset=\"0.5\" stop-color=\"%s\" "
                          "stop-opacity=\"0.85\"/><stop offset=\"1\" stop-color=\"%s\" stop-opacity=\"0.4\"/>"
                          "</linearGradient>\n",
                          i, dice.Between(0, 360), inner.c_str(), middle.c_str(), outer.c_str());
        } else {
            std::snprintf(line, sizeof line,
                          "<radialGradient id=\"g%d\" cx=\"%.2f\" cy=\"%.2f\" r=\"0.7\">"
                          "<stop offset=\"0\" stop-color=\"%s\"/><stop offset=\"0.6\" stop-color=\"%s\" "
                          "stop-opacity=\"0.8\"/><stop offset=\"1\" stop-color=\"%s\" stop-opacity=\"0\"/>"
                          "</radialGradient>\n",
                          i, dice.Between(0.3, 0.6), dice.Between(0.3, 0.6), inner.c_str(), middle.c_str(),
                          outer.c_str());
        }
        text += line;
    }
    // The ground rectangle comes right after defs, so every shape is painted over it.
    text += "</defs>\n<rect width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
            "\" fill=\"url(#ground)\"/>\n";
    // Uses the same i % 3 cycle as the gradients: 0 an ellipse, 1 a rounded rectangle, 2 a
    // quadratic-curve blob. Each is centred on a random point and rotated about it by up to 60
    // degrees either way.
    for (int i = 0; i < shapes; ++i) {
        const double x = dice.Between(0, w), y = dice.Between(0, h);
        // Radii run from a 40th to a 6th of the shorter side; for 1920 x 1080 that is 27 to 180.
        const double rx = dice.Between(size / 40, size / 6), ry = dice.Between(size / 40, size / 6);
        const double angle = dice.Between(-60, 60), opacity = dice.Between(0.45, 0.95);
        switch (i % 3) {
        case 0:
            std::snprintf(line, sizeof line,
                          "<ellipse cx=\"%.1f\" cy=\"%.1f\" rx=\"%.1f\" ry=\"%.1f\" transform=\"rotate(%.1f %.1f "
                          "%.1f)\" fill=\"url(#g%d)\" fill-opacity=\"%.2f\"/>\n",
                          x, y, rx, ry, angle, x, y, i, opacity);
            break;
        case 1:
            // The rectangle covers the ellipse's bounding box, x - rx to x + rx, with corners
            // rounded by a third of the smaller radius.
            std::snprintf(line, sizeof line,
                          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" rx=\"%.1f\" "
                          "transform=\"rotate(%.1f %.1f %.1f)\" fill=\"url(#g%d)\" fill-opacity=\"%.2f\"/>\n",
                          x - rx, y - ry, 2 * rx, 2 * ry, std::min(rx, ry) / 3, angle, x, y, i, opacity);
            break;
        default:
            std::snprintf(line, sizeof line,
                          "<path d=\"M%.1f %.1f Q%.1f %.1f %.1f %.1f T%.1f %.1f T%.1f %.1f Z\" fill=\"url(#g%d)\" "
                          "fill-opacity=\"%.2f\"/>\n",
                          x - rx, y, x - rx / 2, y - 2 * ry, x + rx, y - ry / 2, x + rx / 2, y + ry, x - rx / 3,
                          y + ry / 2, i, opacity);
            break;
        }
        text += line;
    }
    text += "</svg>\n";
    return Bytes(text.begin(), text.end());
}

Bytes MakeBmp(const Photo& photo)
{
    // Each 24-bit row is padded to a multiple of 4 bytes; width 3 gives 9 bytes, padded to 12.
    const std::uint32_t stride = Stride(photo.width, 24);
    const std::uint32_t imageBytes = stride * static_cast<std::uint32_t>(photo.height);
    // Pixels start right after the two headers, at 54 bytes, since there is no palette.
    const std::uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes;
    Bytes out;
    out.reserve(offset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageBytes);
    Put32(out, 0);  // reserved
    Put32(out, offset);
    PutInfoHeader(out, photo.width, photo.height, 24, imageBytes);
    // A positive height in the header means bottom-up rows, so the photo's last row is written
    // first. Each pixel is swapped from RGB to BGR.
    for (int y = photo.height - 1; y >= 0; --y) {
        const std::uint8_t* rgb = photo.Row(y);
        for (int x = 0; x < photo.width; ++x) {
            out.push_back(rgb[x * 3 + 2]);
            out.push_back(rgb[x * 3 + 1]);
            out.push_back(rgb[x * 3]);
        }
        out.resize(out.size() + (stride - static_cast<std::uint32_t>(photo.width) * 3), 0);
    }
    return out;
}

Bytes MakeIco(const Photo& photo)
{
    // Larger photos give empty bytes rather than a file.
    if (photo.width > kLargestIconSide || photo.height > kLargestIconSide)
        return {};
    // 32-bit colour rows never need padding, because width*4 is already a multiple of 4. The 1-bit
    // mask rows do: width 48 needs 6 bytes, padded to 8.
    const std::uint32_t rowBytes = Stride(photo.width, 32) * static_cast<std::uint32_t>(photo.height);
    const std::uint32_t maskBytes = Stride(photo.width, 1) * static_cast<std::uint32_t>(photo.height);
    // The size the directory entry records: info header, colour rows and mask together.
    const std::uint32_t imageBytes = kInfoHeaderBytes + rowBytes + maskBytes;
    Bytes out;
    Put16(out, 0);  // reserved
    Put16(out, 1);  // an icon
    Put16(out, 1);  // one image
    out.push_back(static_cast<unsigned char>(photo.width % kLargestIconSide));  // 0 means 256
    out.push_back(static_cast<unsigned char>(photo.height % kLargestIconSide));
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    Put16(out, 1);     // planes
    Put16(out, 32);    // bit count
    Put32(out, imageBytes);
    // The image starts after the 6-byte header and the single 16-byte entry, at offset 22.
    Put32(out, kIconHeaderBytes + kIconEntryBytes);
    // An icon image's header counts the AND mask's rows in its height.
    PutInfoHeader(out, photo.width, photo.height * 2, 32, rowBytes + maskBytes);
    for (int y = photo.height - 1; y >= 0; --y) {
        const std::uint8_t* rgb = photo.Row(y);
        // Alpha is its own plane of one byte per pixel, width bytes a row, indexed with the same y
        // as the colour row.
        const std::uint8_t* alpha = photo.alpha.data() + static_cast<std::size_t>(y) * photo.width;
        for (int x = 0; x < photo.width; ++x) {
            out.push_back(rgb[x * 3 + 2]);
            out.push_back(rgb[x * 3 + 1]);
            out.push_back(rgb[x * 3]);
            out.push_back(alpha[x]);
        }
    }
    out.resize(out.size() + maskBytes, 0);  // nothing masked: alpha says it
    return out;
}

} // namespace picturesbench
