#pragma once
// Saves a picture as an uncompressed 24-bit BMP file, the format the
// original's bitmaps are saved in: BITMAPFILEHEADER, BITMAPINFOHEADER, then
// blue-green-red rows stored bottom-up, each padded to a multiple of 4 bytes.

#include <QImage>

#include <string>
#include <vector>

namespace platform {

// The whole file's bytes; empty for a null image or one whose file would not
// fit the format's 32-bit sizes. Alpha, if any, is ignored.
std::vector<unsigned char> EncodeBmp24(const QImage& image);

// Writes the file into a temporary file beside `path` and renames it over
// `path` only once every byte is written, so that a failure leaves neither a
// half-written file nor a changed old one. False, with *error, on failure.
bool WriteBmp24(const QImage& image, const std::string& path, std::string* error = nullptr);

} // namespace platform
