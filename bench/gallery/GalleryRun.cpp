/*
 * Runs every record through a ThumbnailQueue at kGalleryBox and keeps each delivered outcome at
 * its position; the member functions then count and describe those outcomes. RunGallery requests
 * every position after Reset and returns only after WaitIdle, so the outcomes are settled before
 * any count is read.
 */
#include "GalleryRun.h"

#include "RecordThumbnail.h"
#include "ThumbnailQueue.h"

#include <mutex>

namespace gallerybench {

int GalleryRun::Delivered() const
{
    int delivered = 0;
    // A position counts as delivered once any outcome reaches it, whether made or failed.
    for (const auto& outcome : outcomes)
        delivered += outcome.has_value();
    return delivered;
}

int GalleryRun::Made() const
{
    int made = 0;
    for (const auto& outcome : outcomes)
        made += outcome && outcome->thumbnail;
    return made;
}

std::size_t GalleryRun::Bytes() const
{
    std::size_t bytes = 0;
    for (const auto& outcome : outcomes)
        if (outcome && outcome->thumbnail)
            bytes += outcome->thumbnail->Bytes();
    return bytes;
}

int GalleryRun::MisFitted() const
{
    int wrong = 0;
    for (const auto& outcome : outcomes) {
        // Outcomes without a thumbnail or without the picture's facts are not judged.
        if (!outcome || !outcome->thumbnail || !outcome->facts)
            continue;
        const ThumbnailSize fit = FitWithin(outcome->facts->width, outcome->facts->height, kGalleryBox);
        wrong += fit.width != outcome->thumbnail->width || fit.height != outcome->thumbnail->height;
    }
    return wrong;
}

std::string GalleryRun::Failures(int most) const
{
    std::string lines;
    int shown = 0;
    // Stops after most lines; successful positions are skipped without counting toward it.
    for (std::size_t position = 0; position < outcomes.size() && shown < most; ++position) {
        const auto& outcome = outcomes[position];
        if (!outcome) {
            lines += "    position " + std::to_string(position) + ": never delivered\n";
        } else if (!outcome->thumbnail) {
            lines += "    position " + std::to_string(position) + " (" + std::string(KindName(outcome->kind)) +
                     "): " + outcome->reason + "\n";
        } else {
            continue;
        }
        ++shown;
    }
    return lines;
}

GalleryRun RunGallery(const std::vector<ImageRecord>& records, unsigned threads)
{
    GalleryRun run;
    run.outcomes.resize(records.size());
    std::mutex delivered;
    ThumbnailQueue queue(
        [&](std::uint64_t, int position, std::int32_t, ThumbnailOutcome outcome) {
            // Deliveries may come from the queue's threads, so writes into outcomes are
            // serialised. Positions outside the records are dropped.
            const std::lock_guard lock(delivered);
            if (position >= 0 && static_cast<std::size_t>(position) < run.outcomes.size())
                run.outcomes[static_cast<std::size_t>(position)] = std::move(outcome);
        },
        threads);
    // The count the queue settled on; for threads 0 the queue chooses it.
    run.threads = queue.ThreadCount();
    queue.Reset(records);
    for (int position = 0; position < static_cast<int>(records.size()); ++position)
        queue.Request(position, kGalleryBox);
    queue.WaitIdle();
    return run;
}

} // namespace gallerybench
