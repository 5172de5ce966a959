#include "GalleryWindowWait.h"

#include <cstdio>

namespace gallerybench {

int WindowWaitFigure(const std::vector<ImageRecord>& records)
{
    // Stand-in until the window's measure is written here.
    std::printf("\n3. the gallery window's longest wait for input while it fills (%zu records): not measured yet\n",
                records.size());
    return 0;
}

} // namespace gallerybench
