/*
 * Builds a BMP file in memory and then stores it whole. EncodeBmp24 converts the image to 32-bit
 * RGB, lays out both headers little-endian and copies the pixels bottom-up as blue-green-red
 * triples. WriteBmp24 turns an empty encoding into a message and hands the bytes to a QSaveFile.
 */
#include "BmpWriter.h"

#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <limits>

namespace platform {
namespace {

constexpr std::uint32_t FileHeaderBytes = 14;
constexpr std::uint32_t InfoHeaderBytes = 40;
// 96 dots per inch, the screen the preview's pixels are meant for.
constexpr std::int32_t PixelsPerMetre = 3780;

// Little-endian, low byte first, as every BMP header field is stored.
void Put16(unsigned char* at, std::uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

std::vector<unsigned char> EncodeBmp24(const QImage& image)
{
    if (image.isNull())
        return {};
    // Format_RGB32 gives one QRgb per pixel with alpha forced opaque, so the loop below reads
    // every source format the same way.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return {};
    const std::uint64_t width = static_cast<std::uint64_t>(rgb.width());
    const std::uint64_t height = static_cast<std::uint64_t>(rgb.height());
    // Each row is rounded up to a multiple of 4 bytes: a 5-pixel row needs 15 bytes and is stored
    // in 16.
    const std::uint64_t stride = (width * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t pixelBytes = stride * height;
    const std::uint64_t fileBytes = FileHeaderBytes + InfoHeaderBytes + pixelBytes;
    // The limit keeps every size field written below within the signed 32-bit range, and computing
    // in 64 bits keeps stride times height from wrapping before the check.
    if (fileBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return {};

    // Zero-filled, so unused header fields and row padding need no writes of their own.
    std::vector<unsigned char> file(static_cast<std::size_t>(fileBytes), 0);
    unsigned char* header = file.data();
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<std::uint32_t>(fileBytes));
    // Pixel data start right after both headers, at byte 54.
    Put32(header + 10, FileHeaderBytes + InfoHeaderBytes);

    unsigned char* info = header + FileHeaderBytes;
    Put32(info + 0, InfoHeaderBytes);
    Put32(info + 4, static_cast<std::uint32_t>(width));
    Put32(info + 8, static_cast<std::uint32_t>(height)); // positive: bottom-up
    Put16(info + 12, 1);
    Put16(info + 14, 24);
    Put32(info + 16, 0); // BI_RGB
    Put32(info + 20, static_cast<std::uint32_t>(pixelBytes));
    Put32(info + 24, PixelsPerMetre);
    Put32(info + 28, PixelsPerMetre);

    unsigned char* pixels = info + InfoHeaderBytes;
    for (std::uint64_t row = 0; row < height; ++row) {
        // File row 0 is the bottom row of the picture.
        const auto* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(static_cast<int>(height - 1 - row)));
        unsigned char* target = pixels + row * stride;
        for (std::uint64_t x = 0; x < width; ++x) {
            target[3 * x] = static_cast<unsigned char>(qBlue(source[x]));
            target[3 * x + 1] = static_cast<unsigned char>(qGreen(source[x]));
            target[3 * x + 2] = static_cast<unsigned char>(qRed(source[x]));
        }
    }
    return file;
}

bool WriteBmp24(const QImage& image, const std::string& path, std::string* error)
{
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::vector<unsigned char> bytes = EncodeBmp24(image);
    if (bytes.empty())
        return fail(image.isNull() ? "there is no picture" : "the picture is too large for a BMP file");

    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString().toStdString());
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        const std::string why = file.errorString().toStdString();
        // Marks the write as failed, so the partial data never replace the file at path.
        file.cancelWriting();
        return fail(why);
    }
    // commit also reports write errors that only show once the data are flushed and the file is
    // closed.
    if (!file.commit())
        return fail(file.errorString().toStdString());
    return true;
}

} // namespace platform
