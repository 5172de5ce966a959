/*
 * Writes a 24-bit BMP by first checking that the size fits the format, then filling the 54-byte
 * file and info headers with little-endian fields. The caller's top-down rows then go out bottom
 * row first, in writev batches that point straight into the caller's memory and at one shared
 * block of zero padding. Everything goes through FileReplacement, and only Commit makes the new
 * file visible at path.
 */
#include "BmpWriter.h"

#include "FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>

#include <sys/uio.h>

namespace platform {
namespace {

constexpr std::uint32_t FileHeaderBytes = 14;
constexpr std::uint32_t InfoHeaderBytes = 40;
// 14 + 40 = 54; this is also the pixel-data offset written at header + 10.
constexpr std::uint32_t HeaderBytes = FileHeaderBytes + InfoHeaderBytes;
// 96 dots per inch, the screen the preview's pixels are meant for.
constexpr std::int32_t PixelsPerMetre = 3780;
// Rows handed to one writev: two pieces each (pixels, padding).
constexpr int RowsPerWrite = 256;
// One batch uses at most two iovecs per row, so a batch of 2 * 256 pieces stays under the system's
// writev limit.
static_assert(2 * RowsPerWrite + 1 <= IOV_MAX);

// Least significant byte first, whatever the machine's byte order.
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

bool WriteBmp24(std::int32_t width, std::int32_t height, const std::uint8_t* rows, std::int64_t stride,
                const std::string& path, std::string* error)
{
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (rows == nullptr || width <= 0 || height <= 0)
        return fail("there is no picture");
    const std::uint64_t rowBytes = std::uint64_t(width) * 3;
    // Rounds up to a multiple of 4: width 5 gives rowBytes 15 and fileStride 16, so one padding
    // byte per row.
    const std::uint64_t fileStride = (rowBytes + 3) & ~std::uint64_t{3};
    if (stride < 0 || static_cast<std::uint64_t>(stride) < rowBytes)
        return fail("the picture's rows are shorter than its width");
    const std::uint64_t pixelBytes = fileStride * std::uint64_t(height);
    const std::uint64_t fileBytes = HeaderBytes + pixelBytes;
    // The BMP size fields are 32-bit, so the whole file must fit in int32.
    if (fileBytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return fail("the picture is too large for a BMP file");

    unsigned char header[HeaderBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<std::uint32_t>(fileBytes));
    Put32(header + 10, HeaderBytes);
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

    FileReplacement file;
    if (!file.Open(path, error))
        return false;
    if (!file.Write(header, sizeof header))
        return fail(std::strerror(errno));

    // The padding after each row is zeros in the file, whatever the memory
    // holds there.
    static const char zeros[4] = {};
    const std::size_t padding = static_cast<std::size_t>(fileStride - rowBytes);
    iovec pieces[2 * RowsPerWrite];
    // Walks from the last row to the first: with height 300, the first batch holds rows 299 to 44
    // and the second rows 43 to 0.
    for (std::int64_t next = height - 1; next >= 0;) {
        int count = 0;
        for (int r = 0; r < RowsPerWrite && next >= 0; ++r, --next) {
            pieces[count++] = {const_cast<std::uint8_t*>(rows + next * stride), static_cast<std::size_t>(rowBytes)};
            if (padding != 0)
                pieces[count++] = {const_cast<char*>(zeros), padding};
        }
        if (!file.WriteVector(pieces, count))
            return fail(std::strerror(errno));
    }
    // The old file's mode when there is one, as before.
    return file.Commit(error);
}

} // namespace platform
