/*
 * Writes a fixed Firefox cache of kCacheEntries entries by handing webcache::WriteFirefoxEntries a
 * callback that builds entry i: the first kCachePictures are pictures, the rest are other web
 * assets. Runs lists the picture mix, and PicturePlans expands it into one plan per picture,
 * sorted by size within each run and numbered within its group. PictureBody turns a plan into
 * stored bytes, using a PhotoSource and a PngPhotos that live across the callback's calls. As a
 * result, a photo-like source is built only when the size changes, and a PNG photo only when its
 * size and alpha first appear. UseOrder gives every entry a distinct last-fetched second, and the
 * counts of what was written are summed into a GalleryCache.
 */
#include "GalleryFixture.h"

#include "FirefoxCacheFixture.h"
#include "HandMadeFiles.h"
#include "LibraryEncoders.h"
#include "PhotoPixels.h"
#include "PngFixture.h"
#include "WebCacheBodies.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <string_view>
#include <tuple>
#include <vector>

namespace gallerybench {
namespace {

using picturesbench::Photo;
using webcache::Bytes;
using webcache::Encoding;

// Seeds only UseOrder's shuffle: changing it changes which entries look recently used, not any
// body or address.
constexpr std::uint32_t kSeed = 20'261'213;  // of the entries' order of use
// Base of every entry's lastFetched. UseOrder adds a distinct offset from 0 to kCacheEntries - 1,
// so the times run from kFirstFetched to kFirstFetched + 19,999.
constexpr std::uint32_t kFirstFetched = 1'797'000'000;
// Prefix of every entry's key. GroupOfAddress tests addresses against it, so the two always agree.
constexpr const char* kOrigin = "https://127.0.0.1:8802";

// How a picture is made.
enum class Maker : std::uint8_t { Ico, PngIcon, TrackerGif, PngPhoto, PngPalette, Jpeg, Gif, Webp, Svg };

struct Size {
    int width;
    int height;
};

// One run of pictures: `count` of them made by `maker`, their sizes dealt out
// in turn from `sizes`.
struct Run {
    Group group;
    Maker maker;
    int count;
    // Must not be empty: PicturePlans takes the picture's index modulo its size.
    std::vector<Size> sizes;
};

// Built once, on the first call. The counts add to 70 + 70 + 10 + 80 + 40 + 120 + 50 + 40 + 20 =
// 500, which WriteGalleryCache checks against kCachePictures before writing anything, so changing
// a count means keeping that sum. Runs of one group follow each other, and each run's pictures are
// numbered on from the run before.
const std::vector<Run>& Runs()
{
    static const std::vector<Run> runs = {
        {Group::Icon, Maker::Ico, 70, {{16, 16}, {32, 32}, {48, 48}}},
        {Group::Icon, Maker::PngIcon, 70, {{16, 16}, {32, 32}, {48, 48}}},
        {Group::Icon, Maker::TrackerGif, 10, {{1, 1}}},
        {Group::Png, Maker::PngPhoto, 80,
         {{120, 90}, {200, 200}, {300, 250}, {400, 300}, {600, 400}, {728, 90}, {800, 600}, {1200, 800}}},
        {Group::Png, Maker::PngPalette, 40, {{88, 31}, {160, 120}, {300, 250}, {468, 60}, {640, 480}, {1200, 800}}},
        {Group::Photo, Maker::Jpeg, 120,
         {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1600, 1200}, {1920, 1080}, {2048, 1536}, {2560, 1440},
          {3264, 2448}, {4000, 3000}}},
        {Group::Gif, Maker::Gif, 50, {{88, 31}, {120, 60}, {200, 150}, {300, 250}, {400, 300}}},
        {Group::Webp, Maker::Webp, 40, {{300, 200}, {480, 320}, {640, 480}, {800, 600}, {1024, 768}, {1600, 1200}}},
        {Group::Svg, Maker::Svg, 20, {{16, 16}, {24, 24}, {48, 48}, {64, 64}, {100, 80}, {200, 150}, {300, 200}}},
    };
    return runs;
}

struct PicturePlan {
    Group group;
    Maker maker;
    Size size;
    int number;  // within its group
};

// Every picture, a run's sizes in ascending order so that each photo-like
// source is made once.
std::vector<PicturePlan> PicturePlans()
{
    std::vector<PicturePlan> plans;
    // One counter per Group, carried across runs. The Icon group's Ico pictures are therefore 0 to
    // 69, its PNG icons 70 to 139 and its tracker GIFs 140 to 149.
    std::array<int, kGroups> numbers{};
    for (const Run& run : Runs()) {
        std::vector<PicturePlan> ofRun;
        for (int i = 0; i < run.count; ++i)
            ofRun.push_back({run.group, run.maker, run.sizes[static_cast<std::size_t>(i) % run.sizes.size()], 0});
        // The sort is stable and orders by width, then height. Each size therefore forms one
        // block, which lets PhotoSource build each source once per run.
        std::stable_sort(ofRun.begin(), ofRun.end(), [](const PicturePlan& a, const PicturePlan& b) {
            return std::pair(a.size.width, a.size.height) < std::pair(b.size.width, b.size.height);
        });
        for (PicturePlan& plan : ofRun)
            plan.number = numbers[static_cast<std::size_t>(plan.group)]++;
        plans.insert(plans.end(), ofRun.begin(), ofRun.end());
    }
    return plans;
}

struct KindText {
    const char* contentType;
    const char* extension;
};

// Content type and file extension for the response head and the picture's path; the PNG makers
// share one pair, as do the GIF makers.
KindText TextOf(Maker maker)
{
    switch (maker) {
    case Maker::Ico: return {"image/x-icon", "ico"};
    case Maker::PngIcon:
    case Maker::PngPhoto:
    case Maker::PngPalette: return {"image/png", "png"};
    case Maker::TrackerGif:
    case Maker::Gif: return {"image/gif", "gif"};
    case Maker::Jpeg: return {"image/jpeg", "jpg"};
    case Maker::Webp: return {"image/webp", "webp"};
    case Maker::Svg: return {"image/svg+xml", "svg"};
    }
    return {"", ""};
}

// The photo-like source of the last size asked for, with the picture's
// number stamped into its first pixels so that no two pictures are alike.
class PhotoSource {
public:
    // Regenerates the source only when the size differs from the previous call's. Asking for sizes
    // in blocks, as PicturePlans orders them, therefore costs one PhotoLike per block. last_
    // itself is never stamped; each call stamps a copy.
    Photo Of(Size size, int number)
    {
        if (last_.width != size.width || last_.height != size.height)
            last_ = picturesbench::PhotoLike(size.width, size.height);
        Photo photo = last_;
        // Writes number, number >> 4 and number >> 8, each cut to its low byte, into the first
        // three samples; for 300 that gives 44, 18 and 1. The first and third bytes together tell
        // apart any number below 65,536. The size check keeps a photo with fewer than three
        // samples in bounds.
        for (int c = 0; c < 3 && c < static_cast<int>(photo.rgb.size()); ++c)
            photo.rgb[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(number >> (4 * c));
        return photo;
    }

private:
    Photo last_;
};

// Interleaves the photo's three RGB samples per pixel with its alpha sample when asked, then
// encodes PNG colour type 6 (RGBA) or 2 (RGB). Two pixels with alpha give eight samples. With
// alpha set, photo.alpha must hold one value per pixel.
Bytes PngOf(const Photo& photo, bool alpha)
{
    pngfixture::Image image;
    image.width = photo.width;
    image.height = photo.height;
    image.colorType = alpha ? 6 : 2;
    const std::size_t pixels = static_cast<std::size_t>(photo.width) * photo.height;
    image.samples.reserve(pixels * (alpha ? 4 : 3));
    for (std::size_t i = 0; i < pixels; ++i) {
        image.samples.insert(image.samples.end(), &photo.rgb[i * 3], &photo.rgb[i * 3] + 3);
        if (alpha)
            image.samples.push_back(photo.alpha[i]);
    }
    return pngfixture::EncodeImage(image);
}

// The PNG photos of one size and alpha share their bytes: libpng takes a
// second or two to make each of the larger ones, and the decoders' work is
// the same whether the bytes repeat or not.
class PngPhotos {
public:
    // Returns a reference into made_, which stays valid as later keys are inserted because
    // std::map never moves its elements.
    const Bytes& Of(Size size, bool alpha, PhotoSource& photos)
    {
        const auto key = std::make_tuple(size.width, size.height, alpha);
        auto found = made_.find(key);
        if (found == made_.end())
            found = made_.emplace(key, PngOf(photos.Of(size, 0), alpha)).first;
        return found->second;
    }

private:
    std::map<std::tuple<int, int, bool>, Bytes> made_;
};

// The picture's body as stored (an SVG gzip-encoded every other time, as
// servers send them).
Bytes PictureBody(const PicturePlan& plan, PhotoSource& photos, PngPhotos& pngs, Encoding& encoding)
{
    // The encoding out-parameter is reset first and only the SVG case changes it, so every other
    // body is stored unencoded.
    const int n = plan.number;
    encoding = Encoding::None;
    switch (plan.maker) {
    case Maker::Ico: return picturesbench::MakeIco(photos.Of(plan.size, n));
    case Maker::PngIcon: return PngOf(photos.Of(plan.size, n), true);
    case Maker::TrackerGif: return picturesbench::EncodeGif(photos.Of(plan.size, n));
    // Even-numbered PNG photos have alpha; odd ones don't.
    case Maker::PngPhoto: return pngs.Of(plan.size, n % 2 == 0, photos);
    // Palette PNGs (colour type 3), with a tRNS chunk on even numbers and a seed of n + 1, so each
    // picture has its own seed.
    case Maker::PngPalette: {
        pngfixture::Fixture fixture;
        fixture.width = plan.size.width;
        fixture.height = plan.size.height;
        fixture.colorType = 3;
        fixture.withTrns = n % 2 == 0;
        fixture.seed = static_cast<std::uint32_t>(n + 1);
        return pngfixture::Encode(fixture);
    }
    // Quality runs from 70 to 95; for n = 5, (5 * 7) % 26 = 9 gives 79. The last argument is true
    // for n = 1, 4, 7 and so on.
    case Maker::Jpeg: return picturesbench::EncodeJpeg(photos.Of(plan.size, n), 70 + (n * 7) % 26, n % 3 == 1);
    // Every third picture (n % 3 == 0) gets a count from 4 to 8, following n % 5, and the rest get
    // 1; for n = 6 the count is 5.
    case Maker::Gif: return picturesbench::EncodeGif(photos.Of(plan.size, n), n % 3 == 0 ? 4 + n % 5 : 1);
    case Maker::Webp: {
        // Lossless for the smaller ones, as graphics are saved: libwebp takes
        // seconds to make a large lossless picture.
        const bool lossless = n % 2 == 0 && plan.size.width * plan.size.height <= 640 * 480;
        // Lossless needs both an even number and at most 640 x 480 = 307,200 pixels. Quality runs
        // from 75 to 84, following n % 10.
        return picturesbench::EncodeWebp(photos.Of(plan.size, n), 75.0f + n % 10, lossless);
    }
    case Maker::Svg: {
        // Odd-numbered SVGs are gzip-encoded. The encoding chosen here is both applied to the body
        // and reported back for the response head.
        encoding = n % 2 == 1 ? Encoding::Gzip : Encoding::None;
        const Bytes svg = picturesbench::MakeSvg(plan.size.width, plan.size.height, 6 + 2 * n);
        return webcache::Encoded(encoding, svg);
    }
    }
    return {};
}

// The other entries: scripts, style sheets, pages, data and fonts, in the
// proportions of a page's loads, most text compressed.
enum class Other : std::uint8_t { Script, Style, Html, Json, Font };
// One turn of ten: four scripts, two style sheets, two pages, one JSON and one font. Entry k past
// the pictures takes turn k % 10.
constexpr Other kOtherTurns[10] = {Other::Script, Other::Style, Other::Script, Other::Html, Other::Script,
                                   Other::Json,   Other::Style, Other::Script, Other::Font, Other::Html};
constexpr int kOtherVariants = 24;

// Indexed by the value of Other, so its order must match the enum's.
constexpr KindText kOtherText[] = {
    {"application/javascript", "js"}, {"text/css", "css"}, {"text/html; charset=utf-8", "html"},
    {"application/json", "json"},     {"font/woff2", "woff2"},
};

// sort is an Other value and v a variant from 0 to kOtherVariants - 1. The fourth argument grows
// linearly with v: a script at v = 2 passes 3000 + 4000 * 2 = 11,000. Fonts start with the eight
// bytes shown and have a tail seeded by v * 13 + 5.
Bytes PlainOther(int sort, int v)
{
    const std::size_t step = static_cast<std::size_t>(v);
    switch (static_cast<Other>(sort)) {
    case Other::Script:
        return webcache::Text("\"use strict\";(function(){", "var item=document.getElementById('item", "})();\n",
                              3000 + 4000 * step, v);
    case Other::Style:
        return webcache::Text("body{margin:0;font-family:sans-serif}\n", "}\n.card-", "}\n", 1500 + 2500 * step, v);
    case Other::Html:
        return webcache::Text("<!DOCTYPE html><html><head><title>Page</title></head><body>",
                              "<div class=\"item\"><a href=\"/article/", "</body></html>\n", 2000 + 1800 * step, v);
    case Other::Json: return webcache::Text("{\"items\":[", "{\"id\":", "]}\n", 800 + 1200 * step, v);
    case Other::Font:
        return webcache::RandomTail({'w', 'O', 'F', '2', 0, 1, 0, 0}, 12'000 + 6'000 * step,
                                    static_cast<std::uint32_t>(v) * 13 + 5);
    }
    return {};
}

// Ten consecutive entries share an encoding, and the choice cycles every hundred: turns 0-3 are
// gzip, 4-6 Brotli, 7 zstd and 8-9 none. For i = 57, turn 5 gives Brotli; for i = 75, turn 7 gives
// zstd. Fonts are never encoded.
Encoding OtherEncoding(Other other, int i)
{
    if (other == Other::Font)
        return Encoding::None;
    const int turn = (i / 10) % 10;
    return turn < 4 ? Encoding::Gzip : turn < 7 ? Encoding::Brotli : turn < 8 ? Encoding::Zstd : Encoding::None;
}

// When each entry was last used: a shuffle of distinct seconds, so that the
// search's order (most recent first) mixes the pictures as a browsing
// history does, and is the same every run.
std::vector<std::uint32_t> UseOrder(int entries)
{
    // Starts as 0 to entries - 1 and is shuffled in place, each position i - 1 swapped with one
    // drawn below i, so the values stay distinct.
    std::vector<std::uint32_t> order(static_cast<std::size_t>(entries));
    std::iota(order.begin(), order.end(), 0u);
    std::uint32_t state = kSeed;
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[webcache::NextRandom(state) % i]);
    return order;
}

} // namespace

// Indexed by the Group's value, so the names must stay in the enum's order.
const char* GroupName(Group group)
{
    constexpr const char* names[kGroups] = {"icons", "png", "photos", "gif", "webp", "svg"};
    return names[static_cast<std::size_t>(group)];
}

// Needs kOrigin, then "/gallery/", then a group's folder with its slash.
// "<origin>/gallery/photos/3.jpg" gives Photo, while "/assets/" addresses give no value. The
// trailing slash keeps a folder from matching a longer name that starts with it.
std::optional<Group> GroupOfAddress(const std::string& address)
{
    const std::string prefix = std::string(kOrigin) + "/gallery/";
    if (!address.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = std::string_view(address).substr(prefix.size());
    for (int g = 0; g < kGroups; ++g) {
        const std::string folder = std::string(GroupName(static_cast<Group>(g))) + "/";
        if (rest.starts_with(folder))
            return static_cast<Group>(g);
    }
    return std::nullopt;
}

GalleryCache WriteGalleryCache(const std::string& cache2Folder)
{
    // When the plans don't number kCachePictures, the result has written false and every count at
    // zero. Otherwise entries is kCacheEntries only if WriteFirefoxEntries reports success.
    const std::vector<PicturePlan> plans = PicturePlans();
    const std::vector<std::uint32_t> order = UseOrder(kCacheEntries);
    GalleryCache cache;
    if (static_cast<int>(plans.size()) != kCachePictures)
        return cache;
    PhotoSource photos;
    PngPhotos pngs;
    webcache::BodyPool others(PlainOther);
    cache.written = webcache::WriteFirefoxEntries(cache2Folder, kCacheEntries, [&](int i) {
        firefoxfixture::Entry entry;
        char path[96];
        Encoding encoding = Encoding::None;
        KindText text;
        // Indices 0 to 499 are the pictures in plan order; every later index is a web asset.
        if (i < kCachePictures) {
            const PicturePlan& plan = plans[static_cast<std::size_t>(i)];
            text = TextOf(plan.maker);
            entry.body = PictureBody(plan, photos, pngs, encoding);
            std::snprintf(path, sizeof path, "/gallery/%s/%d.%s", GroupName(plan.group), plan.number, text.extension);
            ++cache.pictures[static_cast<std::size_t>(plan.group)];
            cache.pictureBytes += static_cast<double>(entry.body.size());
            cache.largestPixels = std::max(cache.largestPixels, double(plan.size.width) * plan.size.height);
        } else {
            // k counts from 0 past the pictures. For k = 13, the kind kOtherTurns[3] is Html and
            // turn (13 / 10) % 10 = 1 gives gzip. The variant is (1 + 13) % 24 = 14 and the path
            // is "/assets/13.html".
            const int k = i - kCachePictures;
            const Other other = kOtherTurns[k % 10];
            encoding = OtherEncoding(other, k);
            text = kOtherText[static_cast<std::size_t>(other)];
            // Adding k / 10 shifts the variant each block of ten, so entries of one kind don't
            // repeat variants in step with the turns.
            entry.body = others.Body(static_cast<int>(other), (k / 10 + k) % kOtherVariants, encoding);
            std::snprintf(path, sizeof path, "/assets/%d.%s", k, text.extension);
        }
        entry.key = firefoxfixture::Key(kOrigin + std::string(path));
        entry.responseHead = firefoxfixture::ResponseHead(text.contentType, webcache::EncodingName(encoding));
        // Each entry takes its own shuffled offset, so no two entries share a lastFetched.
        entry.lastFetched = kFirstFetched + order[static_cast<std::size_t>(i)];
        return entry;
    });
    cache.entries = cache.written ? kCacheEntries : 0;
    return cache;
}

} // namespace gallerybench
