/*
 * Builds the benchmark's fixtures on disk: Firefox and Simple Cache folders whose entries follow a
 * fixed plan, a home tree with eight small browser caches among many empty files, and a photo-like
 * PNG with two entry files holding it. Each cache writer asks PlanOf for entry i's kind, size
 * variant and encoding, takes the body from one BodyPool built over PlainBody, and counts the PNG
 * entries into CacheFixture.pictures. Failure comes back as a result whose folder or home is
 * empty, which callers test. WriteHome reuses both cache writers, three entries each, before
 * spreading the other files.
 */
#include "BrowserFixtures.h"

#include "FirefoxCacheFixture.h"
#include "PngFixture.h"
#include "SimpleCacheFixture.h"
#include "WebCacheBodies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

namespace browserbench {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// The order is the index into kKindInfo and the kind number handed to the body pool; PlanOf takes
// kind i % kKinds, so entries 0, 5, 10 and so on are PNG.
enum class BodyKind { Png, Jpeg, Gif, Html, Json };
constexpr int kKinds = 5;
constexpr int kVariants = 16;  // bodies of each kind, of different sizes

struct KindInfo {
    const char* contentType;
    const char* extension;
};
// Indexed by static_cast<int>(BodyKind): the extension names both the folder and the file of an
// entry's address in PathOf, and the content type goes into the response headers.
constexpr KindInfo kKindInfo[kKinds] = {
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/gif", "gif"},
    {"text/html; charset=utf-8", "html"},
    {"application/json", "json"},
};

using webcache::Encoding;
using webcache::NextRandom;
using webcache::RandomTail;
using webcache::Text;

// Variant v of a kind, before any encoding: sizes from a few hundred bytes to
// tens of KiB, as on a page.
Bytes PlainBody(BodyKind kind, int v)
{
    switch (kind) {
    // Variant v is (8 + 8v) x (8 + 6v) pixels, from 8x8 at v = 0 to 128x98 at v = 15; the PNG
    // colour type turns through truecolour, truecolour with alpha and palette, and the seed v + 1
    // keeps each variant's content apart.
    case BodyKind::Png: {
        pngfixture::Fixture fixture;
        fixture.width = 8 + 8 * v;
        fixture.height = 8 + 6 * v;
        fixture.colorType = std::array{2, 6, 3}[static_cast<std::size_t>(v % 3)];
        fixture.seed = static_cast<std::uint32_t>(v + 1);
        return pngfixture::Encode(fixture);
    }
    case BodyKind::Jpeg:
        // Only the leading bytes look like a JPEG file; RandomTail's size argument grows by 2500
        // per variant and its seed differs per variant.
        return RandomTail({0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00},
                          1500 + 2500 * static_cast<std::size_t>(v), static_cast<std::uint32_t>(v) * 7 + 1);
    case BodyKind::Gif:
        return RandomTail({'G', 'I', 'F', '8', '9', 'a'}, 300 + 600 * static_cast<std::size_t>(v),
                          static_cast<std::uint32_t>(v) * 11 + 3);
    case BodyKind::Html:
        return Text("<!DOCTYPE html><html><head><title>Page</title></head><body>",
                    "<div class=\"item\"><a href=\"/article/", "</body></html>\n",
                    2000 + 1800 * static_cast<std::size_t>(v), v);
    case BodyKind::Json:
        return Text("{\"items\":[", "{\"id\":", "]}\n", 800 + 1200 * static_cast<std::size_t>(v), v);
    }
    // Reached only for a value outside the five enumerators.
    return {};
}

// The fixture caches' bodies, numbered by kind.
webcache::BodyPool MakeBodyPool()
{
    // One pool per cache written, so the bodies of a variant and encoding are asked of the same
    // pool for every entry that shares them.
    return webcache::BodyPool([](int kind, int variant) { return PlainBody(static_cast<BodyKind>(kind), variant); });
}

// Entry i of a fixture cache: a fifth PNG pictures; about a third of the
// pictures and most text content-encoded, now and then an image too.
struct EntryPlan {
    BodyKind kind;
    int variant;
    Encoding encoding;
};

// Example, i = 53: kind 53 % 5 = 3 (HTML), turn (53 / 5) % 10 = 0 (gzip), variant (53 / 50 + 53) %
// 16 = 6.
EntryPlan PlanOf(int i)
{
    const auto kind = static_cast<BodyKind>(i % kKinds);
    // Entries of one kind come five apart, so turn counts them in tens, repeating every 50
    // entries.
    const int turn = (i / kKinds) % 10;
    Encoding encoding = Encoding::None;
    switch (kind) {
    case BodyKind::Png:
        // Three PNGs in ten are encoded, one each with gzip, Brotli and Zstandard; the other seven
        // stay plain.
        encoding = turn == 3 ? Encoding::Gzip : turn == 6 ? Encoding::Brotli : turn == 9 ? Encoding::Zstd : Encoding::None;
        break;
    case BodyKind::Jpeg:
    case BodyKind::Gif:
        // One JPEG-like or GIF-like body in ten is gzip encoded.
        encoding = turn == 0 ? Encoding::Gzip : Encoding::None;
        break;
    case BodyKind::Html:
    case BodyKind::Json:
        // Eight text bodies in ten are encoded: turns 0 to 2 gzip, 3 to 5 Brotli, 6 and 7
        // Zstandard.
        encoding = turn < 3 ? Encoding::Gzip : turn < 6 ? Encoding::Brotli : turn < 8 ? Encoding::Zstd : Encoding::None;
        break;
    }
    // Entries sharing a kind and a turn lie 50 apart; 50 % 16 = 2 would give them only 8 of the 16
    // variants, while adding i / 50 makes the step 51 % 16 = 3, so all 16 come up.
    return {kind, (i / 50 + i) % kVariants, encoding};
}

std::string PathOf(int i, const EntryPlan& plan)
{
    const char* extension = kKindInfo[static_cast<int>(plan.kind)].extension;
    char path[64];
    // Entry 0 gives "/png/0.png", entry 53 "/html/53.html"; the number keeps every address, and so
    // every key, distinct.
    std::snprintf(path, sizeof path, "/%s/%d.%s", extension, i, extension);
    return path;
}

// A Firefox cache2 folder of a few picture entries, for the home fixture.
bool SmallFirefoxCache(const fs::path& cache2)
{
    // True only when all three entries were written.
    return WriteFirefoxCache(cache2.string(), 3).entries == 3;
}

bool SmallSimpleCache(const fs::path& folder)
{
    return WriteSimpleCache(folder.string(), 3).entries == 3;
}

bool TouchFile(const fs::path& path)
{
    // Creates the file empty, or empties an existing one; a failed open or close counts as
    // failure.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// Where other programs keep their files in a home: the first number of each
// pattern numbers the program (of `programs`), and `depth` folders lead from
// there to the folders holding the files. Archives go deeper than any cache
// is looked for.
struct Area {
    const char* pattern;
    int programs;
    int depth;
};
// The number is filled with k % programs in WriteHome; "depth" folders (depth - 1 of s0/s1/s2,
// then f<k>) follow the pattern, so an archive file lies 12 names below the home, deeper than the
// caches search looks.
constexpr Area kAreas[] = {
    {".cache/app%03d", 150, 1},
    {".config/app%03d", 100, 2},
    {".local/share/app%03d", 60, 2},
    {".var/app/org.example.App%02d/cache", 25, 2},
    {".var/app/org.example.App%02d/config", 25, 2},
    {".mozilla/firefox/k3x9f2ab.default-release/storage/default/site%03d", 80, 2},
    {".config/google-chrome/Default/IndexedDB/site%03d", 40, 1},
    {"Documents/project%02d", 30, 5},
    {"Documents/archive%02d", 10, 9},
};

} // namespace

CacheFixture WriteFirefoxCache(const std::string& cache2Folder, int entries)
{
    webcache::BodyPool pool = MakeBodyPool();
    // Entries stay 0 until the writer has succeeded, and pictures grows only in the callback
    // below.
    CacheFixture fixture{cache2Folder, 0, 0};
    const bool written = webcache::WriteFirefoxEntries(cache2Folder, entries, [&](int i) {
        const EntryPlan plan = PlanOf(i);
        firefoxfixture::Entry entry;
        entry.key = firefoxfixture::Key("https://127.0.0.1:8802" + PathOf(i, plan));
        entry.body = pool.Body(static_cast<int>(plan.kind), plan.variant, plan.encoding);
        entry.responseHead = firefoxfixture::ResponseHead(kKindInfo[static_cast<int>(plan.kind)].contentType,
                                                          webcache::EncodingName(plan.encoding));
        // (i * 7919) % 100000 scatters the fetch times of neighbouring entries over 100000 seconds
        // instead of one rising run.
        entry.lastFetched = 1'797'000'000u + static_cast<std::uint32_t>((i * 7919) % 100'000);
        // Counted per entry handed to the writer: 4000 of 20000 entries, those with i % 5 == 0.
        fixture.pictures += plan.kind == BodyKind::Png;
        return entry;
    });
    // A failed write returns an empty folder, which callers treat as failure.
    if (!written)
        return {};
    fixture.entries = entries;
    return fixture;
}

CacheFixture WriteSimpleCache(const std::string& folder, int entries)
{
    namespace sc = simplecachefixture;
    // The writer makes the folder, its marker index and an empty index; the
    // entries are then written one by one and the index listing them last.
    if (!sc::WriteCacheFolder(folder, {}))
        return {};
    webcache::BodyPool pool = MakeBodyPool();
    CacheFixture fixture{folder, 0, 0};
    sc::Index index;
    for (int i = 0; i < entries; ++i) {
        const EntryPlan plan = PlanOf(i);
        sc::Entry entry;
        const std::string address = "https://example.test" + PathOf(i, plan);
        entry.key = "1/0/_dk_https://example.test https://example.test " + address;
        entry.body = pool.Body(static_cast<int>(plan.kind), plan.variant, plan.encoding);
        entry.response.headers = {{"Content-Type", kKindInfo[static_cast<int>(plan.kind)].contentType}};
        if (plan.encoding != Encoding::None)
            entry.response.headers.emplace_back("Content-Encoding", webcache::EncodingName(plan.encoding));
        const std::int64_t seconds = 1'797'000'000 + (i * 7919) % 100'000;
        entry.response.responseTime = sc::ChromiumTime(seconds);
        const Bytes bytes = sc::BuildEntry(entry);
        // Both the entry's file name and its index record come from this hash of the key, so the
        // index and the files agree.
        const std::uint64_t hash = sc::HashOfKey(entry.key);
        if (!sc::WriteFile((fs::path(folder) / sc::FileNameOf(hash)).string(), bytes))
            return {};
        // The index records a last-use time 60 seconds after the response time and the entry
        // file's whole size.
        index.entries.push_back({hash, sc::ChromiumTime(seconds + 60), bytes.size()});
        fixture.pictures += plan.kind == BodyKind::Png;
    }
    // Written after every entry file, so the index lists exactly the files written above.
    if (!sc::WriteFile((fs::path(folder) / "index-dir" / "the-real-index").string(), sc::BuildIndex(index)))
        return {};
    fixture.entries = entries;
    return fixture;
}

HomeFixture WriteHome(const std::string& home, int otherFiles)
{
    const fs::path root(home);
    std::error_code ec;
    const fs::path firefox = root / ".mozilla" / "firefox";
    fs::create_directories(firefox, ec);
    // Two relative profiles whose Path values match the cache2 folders made below under
    // .cache/mozilla/firefox; the write itself is not checked.
    std::ofstream(firefox / "profiles.ini") << "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                                               "[Profile0]\nName=default-release\nIsRelative=1\n"
                                               "Path=k3x9f2ab.default-release\nDefault=1\n\n"
                                               "[Profile1]\nName=work\nIsRelative=1\nPath=q8w7e6r5.work\n";
    const fs::path cache = root / ".cache";
    // Eight caches, three entries each; the && chain stops at the first one that fails.
    const bool made =
        SmallFirefoxCache(cache / "mozilla/firefox/k3x9f2ab.default-release/cache2") &&
        SmallFirefoxCache(cache / "mozilla/firefox/q8w7e6r5.work/cache2") &&
        SmallSimpleCache(cache / "google-chrome/Default/Cache/Cache_Data") &&
        SmallSimpleCache(cache / "google-chrome/Profile 1/Cache/Cache_Data") &&
        SmallSimpleCache(cache / "BraveSoftware/Brave-Browser/Default/Cache/Cache_Data") &&
        SmallSimpleCache(root / ".config/Slack/Cache/Cache_Data") &&
        SmallSimpleCache(root / ".var/app/org.chromium.Chromium/cache/chromium/Default/Cache/Cache_Data") &&
        SmallFirefoxCache(root / "snap/firefox/common/.cache/mozilla/firefox/m1n2b3v4.default/cache2");
    if (!made)
        return {};

    // 50 files a folder, the folders dealt out to the areas in turn.
    constexpr int filesEach = 50;
    // Rounded up: 100000 files make 2000 folders of 50.
    const int folders = (otherFiles + filesEach - 1) / filesEach;
    constexpr int areas = static_cast<int>(std::size(kAreas));
    int written = 0;
    for (int f = 0; f < folders; ++f) {
        // Folders go to the areas in turn: folder 20 falls to area 20 % 9 = 2 with k = 2, giving
        // .local/share/app002/s0/f2.
        const Area& area = kAreas[f % areas];
        const int k = f / areas;
        char base[128];
        std::snprintf(base, sizeof base, area.pattern, k % area.programs);
        fs::path folder = root / base;
        // Adds depth - 1 of s0, s1 and s2, chosen by (k + d) % 3, so folders of one area do not
        // all share one chain.
        for (int d = 1; d < area.depth; ++d)
            folder /= std::array{"s0", "s1", "s2"}[static_cast<std::size_t>((k + d) % 3)];
        char name[24];
        std::snprintf(name, sizeof name, "f%d", k);
        folder /= name;
        fs::create_directories(folder, ec);
        if (ec)
            return {};
        // written also bounds the last folder, which holds only what remains when otherFiles is
        // not a multiple of 50.
        for (int n = 0; n < filesEach && written < otherFiles; ++n, ++written) {
            char file[24];
            std::snprintf(file, sizeof file, "file%d.dat", n);
            if (!TouchFile(folder / file))
                return {};
        }
    }
    // 8 is the number of caches built above, the count `caches` must list.
    return {home, 8};
}

std::vector<unsigned char> PhotoLikePng(int width, int height)
{
    pngfixture::Image image;
    image.width = width;
    image.height = height;
    image.colorType = 2;
    // Colour type 2 is RGB, so three samples per pixel, stored as 16-bit values though they stay
    // within 0 to 255.
    image.samples.resize(static_cast<std::size_t>(width) * height * 3);
    // Seeded the same on every call, so the same size gives the same grain.
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Grain spans -4 to 4.
            const int grain = static_cast<int>(NextRandom(noise) % 9) - 4;
            const double u = static_cast<double>(x) / width;
            const double v = static_cast<double>(y) / height;
            // sin times cos lies in [-1, 1], so shade lies in [0, 1].
            const double shade = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v) * std::cos(4.0 * v - 2.0 * u);
            // Pixels in blocks of 97 by 61 whose block indices sum to a multiple of 5 get extra
            // red; the rest get extra blue.
            const bool edge = ((x / 97) + (y / 61)) % 5 == 0;
            const int base[3] = {static_cast<int>(200 * shade) + (edge ? 40 : 0),
                                 static_cast<int>(160 * v + 60 * shade),
                                 static_cast<int>(180 * u * shade) + (edge ? 0 : 30)};
            std::uint16_t* p = &image.samples[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint16_t>(std::clamp(base[c] + grain, 0, 255));
        }
    }
    return pngfixture::EncodeImage(image);
}

PictureEntries WritePictureEntries(const std::string& folder, const std::vector<unsigned char>& png)
{
    firefoxfixture::Entry firefox;
    firefox.key = firefoxfixture::Key("https://127.0.0.1:8802/photo.png");
    // The PNG is the whole body, with no encoding and no response head set.
    firefox.body = png;
    const std::string firefoxPath = (fs::path(folder) / firefoxfixture::EntryFileName(firefox.key)).string();

    simplecachefixture::Entry simple;
    simple.key = "1/0/_dk_https://example.test https://example.test https://example.test/photo.png";
    simple.body = png;
    const std::string simplePath =
        (fs::path(folder) / simplecachefixture::FileNameOf(simplecachefixture::HashOfKey(simple.key))).string();

    // Either file failing yields both paths empty.
    if (!firefoxfixture::WriteFile(firefoxPath, firefoxfixture::Build(firefox)) ||
        !simplecachefixture::WriteFile(simplePath, simplecachefixture::BuildEntry(simple)))
        return {};
    return {firefoxPath, simplePath};
}

} // namespace browserbench
