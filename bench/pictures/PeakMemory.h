#pragma once
// How much resident memory a piece of work adds at its peak, measured in a
// forked child so that nothing it leaves behind touches this process.

#include <functional>
#include <string>

namespace picturesbench {

struct PeakGrowth {
    bool measured = false;
    bool succeeded = false;  // what the work returned
    double bytes = 0;        // VmHWM after the work less VmRSS before it
    std::string why;         // when not measured
};

// In a forked child: frees what malloc holds unused, resets the peak
// (writing 5 to /proc/self/clear_refs), reads VmRSS, runs work, reads VmHWM.
PeakGrowth PeakGrowthOf(const std::function<bool()>& work);

} // namespace picturesbench
