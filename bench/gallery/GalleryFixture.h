#pragma once
// The fixture of bench_gallery: a Firefox cache of 20,000 entries, 500 of them
// pictures in the mix a real cache holds (icons above all, PNG, photos as
// JPEG up to 12 megapixels, GIF some animated, WebP lossy and lossless, a few
// SVG drawings), the rest scripts, style sheets, pages, data and fonts. The
// same every run.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace gallerybench {

// The groups the pictures are made and counted in.
enum class Group : std::uint8_t { Icon, Png, Photo, Gif, Webp, Svg };
inline constexpr int kGroups = 6;

// "icons", "png", "photos", "gif", "webp", "svg": also the folder of the
// pictures' addresses.
const char* GroupName(Group group);

// The group of a picture of the fixture, from its address; no value for any
// other address.
std::optional<Group> GroupOfAddress(const std::string& address);

inline constexpr int kCacheEntries = 20'000;
inline constexpr int kCachePictures = 500;

struct GalleryCache {
    bool written = false;
    int entries = 0;
    std::array<int, kGroups> pictures{};  // by group
    double pictureBytes = 0;              // the pictures' bodies as stored
    double largestPixels = 0;             // of the largest picture
};

// Writes the cache into cache2Folder (made as needed).
GalleryCache WriteGalleryCache(const std::string& cache2Folder);

} // namespace gallerybench
