#pragma once
// Decoding PNG files for the preview, on libpng.

#include "PictureCanvas.h"
#include "RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {
class PictureBox;
}

namespace modPNG {

// Decodes the PNG file and shows it in the box at one screen pixel per image
// pixel: the box takes the image's size and the picture lands at its top-left
// corner. False (box untouched) when the file cannot be opened, is not a
// regular file (a FIFO, device or folder is refused at once, never waited
// on), is not a PNG, is damaged, or is too large to preview. A file the search
// found is not followed when it is a symbolic link; a path the user named may
// be one (LinkPolicy::Follow).
bool LoadPngPreview(const std::string& fullPath, platform::PictureBox& pictureBox,
                    platform::LinkPolicy links = platform::LinkPolicy::NoFollow);

// Where the PNG data of a preview comes from.
class PngSource {
public:
    virtual ~PngSource() = default;
    // Fills up to size bytes: how many (0 at the end of the data), or -1 on
    // a failed read.
    virtual std::ptrdiff_t Read(void* buffer, std::size_t size) = 0;
    // Lets go of what the source holds (a file); called once the decoder's
    // state is gone, before the bitmap goes.
    virtual void Close() {}
};

// PNG data held in memory (a body decoded from a browser's cache).
class MemorySource final : public PngSource {
public:
    explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    std::ptrdiff_t Read(void* buffer, std::size_t size) override;

private:
    std::span<const unsigned char> bytes_;
    std::size_t next_ = 0;
};

// The same preview on any source positioned at the first byte of the PNG
// data. The source is closed before the call returns.
bool LoadPngPreviewFrom(PngSource& source, platform::PictureBox& pictureBox);
bool LoadPngPreviewFromMemory(std::span<const unsigned char> bytes, platform::PictureBox& pictureBox);
// The same for a regular file already open, read from its current offset.
bool LoadPngPreviewFromFile(platform::UniqueFd file, platform::PictureBox& pictureBox);

// Decodes the PNG data of source into canvas (Begin with the picture's size),
// as the preview decodes it; false as for the preview. The source is closed
// before the call returns.
bool DecodePngInto(PngSource& source, PictureCanvas& canvas);
bool DecodePng(std::span<const unsigned char> bytes, PictureCanvas& canvas);

// Loads libpng, once for the process, the first time a preview needs it;
// false, with *why naming the Debian package to install, when it cannot be
// loaded: every preview then fails, and its message can say why.
bool PngDecoderLoaded(std::string* why = nullptr);

// The libpng transforms the preview decodes with, as a png_read_png mask:
// palette and low-bit grey expanded to 8 bits, grey to RGB, 16-bit samples
// scaled to 8 (rounded), alpha dropped, samples in blue-green-red order.
extern const int PreviewTransforms;

} // namespace modPNG
