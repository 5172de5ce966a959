/*
 * Finds the shared picture sample beside the source tree, reads its files and PNG references, and
 * compares decoded canvases with a reference or with each other. Canvas rows hold 3 bytes a pixel
 * in blue, green, red order, while references hold 4 bytes in red, green, blue, alpha.
 */
#include "SampleReference.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace picturetest {

std::filesystem::path KindsSample()
{
    return std::filesystem::path(GLINTROVE_SOURCE_DIR) / "../shared/picture-kinds-sample";
}

std::filesystem::path SamplePicture(const std::string& name) { return KindsSample() / "pictures" / name; }
std::filesystem::path SampleReference(const std::string& name) { return KindsSample() / "reference" / (name + ".png"); }

std::vector<unsigned char> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<Rgba> ReadRgbaPng(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    // Set after the header is read, so libpng converts whatever the file holds to 8-bit RGBA.
    image.format = PNG_FORMAT_RGBA;
    Rgba rgba;
    rgba.width = static_cast<std::int32_t>(image.width);
    rgba.height = static_cast<std::int32_t>(image.height);
    // A row stride of 0 below packs rows top-down, width times 4 bytes each.
    rgba.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return rgba;
}

Comparison Compare(PictureCanvas& canvas, const Rgba& reference, int tolerance)
{
    Comparison result;
    result.sameSize = canvas.Width() == reference.width && canvas.Height() == reference.height;
    // Differences stay 0 on a size mismatch, so callers must check sameSize first.
    if (!result.sameSize)
        return result;
    for (std::int32_t y = 0; y < reference.height; ++y) {
        const std::uint8_t* row = canvas.Row(y);
        const std::uint8_t* want = reference.pixels.data() + std::size_t(y) * std::size_t(reference.width) * 4;
        for (std::int32_t x = 0; x < reference.width; ++x, row += 3, want += 4) {
            if (want[3] == 0)
                continue;
            // Canvas blue, green, red (10,20,30) against reference (28,20,10) gives 2, 0 and 0, so
            // d is 2.
            const int d = std::max({std::abs(row[2] - want[0]), std::abs(row[1] - want[1]), std::abs(row[0] - want[2])});
            result.maxDifference = std::max(result.maxDifference, d);
            if (d > tolerance)
                ++result.pixelsBeyond;
        }
    }
    return result;
}

bool SameCanvas(PictureCanvas& a, PictureCanvas& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        // Only width times 3 bytes a row are compared, so any padding past them is ignored.
        if (!std::equal(a.Row(y), a.Row(y) + a.Width() * 3, b.Row(y)))
            return false;
    }
    return true;
}

} // namespace picturetest
