#pragma once
// Figure 3 of bench_gallery, built with the window program only
// (GLINTROVE_BENCH_GUI): the longest the gallery window keeps input waiting
// while it fills with the records' thumbnails.
//
// PLACE FOR THE WINDOW'S FIGURE: GalleryWindowWait.cpp holds a stand-in that
// says it is not measured yet; the measure itself (a gallery window over these
// records, the longest wait of its event loop while the queue fills it,
// against a target) replaces it there.

#include "MAinModule.h"

#include <vector>

namespace gallerybench {

// Prints figure 3. Returns +1 when its target was met, -1 when missed, 0
// when it was not measured.
int WindowWaitFigure(const std::vector<ImageRecord>& records);

} // namespace gallerybench
