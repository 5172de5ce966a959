/*
 * Times previews of a PNG read as a plain file against previews of a cache entry holding that PNG.
 * The entry is previewed either through the command's own path or through the entry's body decoded
 * from memory. TimeEntryPreview picks the entry function once, then runs batches of both sides
 * into one shared PictureBox, taking turns at going first, and keeps medians.
 */
#include "EntryPreviewTiming.h"

#include "BenchSupport.h"
#include "BufferedEntryFile.h"
#include "EntryPreview.h"
#include "modPNG.h"
#include "PictureBox.h"
#include "PictureEntry.h"
#include "RegularFile.h"

#include <utility>
#include <vector>

namespace browserbench {
namespace {

// `glintrove-cli preview <file>` on a PNG file.
bool PlainPreview(const std::string& path, platform::PictureBox& box)
{
    return modPNG::LoadPngPreview(path, box, platform::LinkPolicy::Follow);
}

// `glintrove-cli preview <file>` on an entry file.
bool CommandPreview(const std::string& path, platform::PictureBox& box)
{
    return cli::PreviewFileOrEntry(path, box);
}

// The body read as the entry's, decoded and shown from memory: what the
// command does for an encoded body, and what the window does for any entry.
bool BodyPreview(const std::string& path, platform::PictureBox& box)
{
    std::uint64_t size = 0;
    platform::UniqueFd fd = platform::OpenRegularFileNonBlocking(path, platform::LinkPolicy::Follow, nullptr, &size);
    const BufferedEntryFile file(std::move(fd), size);
    // Firefox is tried first, and the first kind that reads an entry decides the result, so a
    // Chromium read is never tried once a Firefox entry is found.
    for (const CacheKind kind : {CacheKind::Firefox, CacheKind::Chromium}) {
        if (const auto entry = ReadBrowserCacheEntry(kind, file)) {
            const auto body = EntryBody(*entry, file, MaxDecodedBodyBytes);
            return body && modPNG::LoadPngPreviewFromMemory(*body, box);
        }
    }
    return false;
}

} // namespace

PreviewTimes TimeEntryPreview(const std::string& pngPath, const std::string& entryPath, EntryPath way, int rounds,
                              int perBatch)
{
    // Both functions have the same signature, so the conditional yields a plain function pointer.
    const auto EntryPreview = way == EntryPath::Command ? CommandPreview : BodyPreview;
    PreviewTimes times;
    platform::PictureBox box;
    bool failed = false;
    const auto batch = [&](auto&& preview, const std::string& path) {
        const auto start = bench::Clock::now();
        for (int i = 0; i < perBatch; ++i)
            failed = failed || !preview(path, box);
        // This is the time per preview; for example, 0.5 s over a perBatch of 100 gives 0.005 s.
        return bench::Seconds(bench::Clock::now() - start) / perBatch;
    };
    std::vector<double> plain, entry, ratios;
    // Rounds run from 0 to rounds inclusive, so with rounds 5 there are six batches of each side,
    // and round 0 is dropped as warm-up.
    for (int round = 0; round <= rounds; ++round) {
        double p = 0, e = 0;
        if (round % 2 == 0) {
            p = batch(PlainPreview, pngPath);
            e = batch(EntryPreview, entryPath);
        } else {
            e = batch(EntryPreview, entryPath);
            p = batch(PlainPreview, pngPath);
        }
        if (round > 0) {
            plain.push_back(p);
            entry.push_back(e);
            ratios.push_back(e / p);
        }
    }
    times.plain = bench::Median(plain);
    times.entry = bench::Median(entry);
    times.ratio = bench::Median(ratios);
    times.succeeded = !failed;
    return times;
}

} // namespace browserbench
