#pragma once
// Figure 3 of bench_gallery, built with the window program only
// (GLINTROVE_BENCH_GUI): the longest the gallery window keeps input waiting
// while it fills with the records' thumbnails. A timer asks the event loop
// for a turn every 2 ms while the window fills and a page is scrolled on
// every 150 ms; the longest gap between two turns, less the 2 ms, is the
// longest any input would have waited. Headless (offscreen unless
// QT_QPA_PLATFORM says otherwise), with settings of its own.

#include "MAinModule.h"

#include <vector>

namespace gallerybench {

// Prints figure 3 (the worst of three rounds against 50 ms). Returns +1 when
// its target was met, -1 when missed.
int WindowWaitFigure(const std::vector<ImageRecord>& records);

} // namespace gallerybench
