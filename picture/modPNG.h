#pragma once
// Decoding PNG files for the preview, on libpng.

#include <string>

namespace platform {
class PictureBox;
}

namespace modPNG {

// Decodes the PNG file and shows it in the box at one screen pixel per image
// pixel: the box takes the image's size and the picture lands at its top-left
// corner. False (box untouched) when the file cannot be opened, is not a PNG,
// is damaged, or is too large to preview.
bool LoadPngPreview(const std::string& fullPath, platform::PictureBox& pictureBox);

} // namespace modPNG
