#pragma once
// What a picture's headers say of it: its kind, the size it is shown at and
// how many frames (an animation, a sequence) or images (an icon) it holds.

#include "PictureKind.h"

#include <cstdint>
#include <optional>
#include <string>

struct PictureFacts {
    PictureKind kind = PictureKind::Png;
    std::uint32_t width = 0;   // as shown: a JPEG's after its EXIF orientation, an icon's largest image
    std::uint32_t height = 0;
    std::uint32_t frames = 1;  // an animation's frames, a sequence's images, an icon's images
};

// "Picture: JPEG, 1920 x 1080 pixels"; an animation adds ", 3 frames" and an
// icon of several images ", 3 images".
std::string DescribePicture(const PictureFacts& facts);

// The line Properties and the tooltip show: DescribePicture when the headers
// could be read, else "Picture: JPEG, its size cannot be read" with the kind
// the search found.
std::string PictureLine(const std::optional<PictureFacts>& facts, PictureKind kind);
