#pragma once
// The fixtures of bench_browser: browser caches of a mixed web page load
// (a fifth PNG pictures, the rest JPEG-like, GIF-like, HTML and JSON bodies,
// some of every kind content-encoded), and a home folder holding a few
// browser caches among many other files.

#include <cstdint>
#include <string>
#include <vector>

namespace browserbench {

// What the search should list from a cache made by one of the writers below.
struct CacheFixture {
    std::string folder;  // what `glintrove-cli list --cache` takes
    int entries = 0;
    int pictures = 0;    // entries whose body, decoded, is a PNG
};

// A Firefox cache2 folder (cache2Folder/entries/...) of `entries` entries.
// Empty folder on failure.
CacheFixture WriteFirefoxCache(const std::string& cache2Folder, int entries);

// A Chromium Simple Cache folder (index, index-dir/the-real-index listing
// every entry, `<hash>_0` files) of `entries` entries. Empty folder on failure.
CacheFixture WriteSimpleCache(const std::string& folder, int entries);

// A home folder as a user's looks to `glintrove-cli caches`: profiles.ini and
// a Firefox profile's cache, Chromium's and Brave's Default profiles, an
// Electron application, a flatpak browser and a snap Firefox, each with a
// few entries; and `otherFiles` empty files spread over folders where a
// home keeps them (documents, the caches and settings of other programs,
// other flatpak applications), some deeper than the caches search looks.
struct HomeFixture {
    std::string home;
    int caches = 0;  // how many `glintrove-cli caches` should list
};
HomeFixture WriteHome(const std::string& home, int otherFiles);

// The whole bytes of a photo-like PNG (smooth shading, edges, some grain)
// of the given size, for the preview figures.
std::vector<unsigned char> PhotoLikePng(int width, int height);

// Writes `png` whole into a Firefox entry file and into a Simple Cache entry
// file in folder; their paths, empty on failure.
struct PictureEntries {
    std::string firefox;
    std::string simple;
};
PictureEntries WritePictureEntries(const std::string& folder, const std::vector<unsigned char>& png);

} // namespace browserbench
