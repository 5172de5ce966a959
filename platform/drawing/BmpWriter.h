#pragma once
// Saves a picture as an uncompressed 24-bit BMP file, the format the
// original's bitmaps are saved in: BITMAPFILEHEADER, BITMAPINFOHEADER, then
// blue-green-red rows stored bottom-up, each padded to a multiple of 4 bytes
// with zeros.

#include <cstdint>
#include <string>

namespace platform {

// Writes width x height pixels given as top-down blue-green-red rows,
// `stride` bytes apart (a picture box's image), straight from that memory:
// the rows go to the file in the BMP's bottom-up order, with no copy of the
// picture made. The file is written through FileReplacement: a temporary
// file beside `path`, renamed over it once every byte is written and the
// file closed, so that a failure leaves neither a half-written file nor a
// changed old one, and a destination that is not a regular file (a device,
// FIFO, socket or folder) is refused and left as it is. A new file gets the
// permissions 0666 less the umask, a replaced one keeps its own. False, with
// *error, on failure.
bool WriteBmp24(std::int32_t width, std::int32_t height, const std::uint8_t* rows, std::int64_t stride,
                const std::string& path, std::string* error = nullptr);

} // namespace platform
