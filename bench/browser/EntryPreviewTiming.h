#pragma once
// The preview of a cache entry holding a PNG against the preview of the same
// PNG as a plain file, in this process.

#include <string>

namespace browserbench {

struct PreviewTimes {
    double plain = 0;  // seconds a preview, median
    double entry = 0;
    double ratio = 0;  // entry / plain: the median of each round's ratio
    bool succeeded = false;
};

// How the entry is previewed: as `glintrove-cli preview <file>` does, or
// always through its body read as a cache entry's.
enum class EntryPath { Command, Body };

// Both previews `perBatch` times in a batch, batches taking turns, `rounds`
// batches each after one warm-up batch; the medians of the per-preview times,
// and of the ratio of the two batches of each round (which ran side by side,
// so that a machine whose speed drifts does not tilt it).
PreviewTimes TimeEntryPreview(const std::string& pngPath, const std::string& entryPath, EntryPath way, int rounds,
                              int perBatch);

} // namespace browserbench
