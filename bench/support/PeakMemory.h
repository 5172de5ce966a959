#pragma once
// How much resident memory a piece of work adds at its peak: malloc's unused
// memory given back, the peak reset (writing 5 to /proc/self/clear_refs),
// VmRSS read before the work and VmHWM after it.
//
// Where the work runs matters for large blocks. A process that has freed
// large blocks before (the window after a few previews; this bench after its
// timings) has raised malloc's threshold for mapping a block on its own, so
// the next ones come from its heap, where calloc must clear them and freed
// ones stay resident. A fresh process (glintrove-cli preview) maps them,
// untouched until written and gone when freed. Both are measured.

#include <functional>
#include <string>
#include <vector>

namespace picturesbench {

struct PeakGrowth {
    bool measured = false;
    bool succeeded = false;  // what the work returned
    double bytes = 0;        // VmHWM after the work less VmRSS before it
    std::string why;         // when not measured
};

// Measures the work in this process.
PeakGrowth PeakGrowthHere(const std::function<bool()>& work);

// Measures the work in a forked child of this process, as it stands.
PeakGrowth PeakGrowthInChild(const std::function<bool()>& work);

// Runs a program that measures its work with PeakGrowthHere and prints the
// result with PrintPeakGrowth; its figure.
PeakGrowth PeakGrowthOfProgram(const std::vector<std::string>& args);
void PrintPeakGrowth(const PeakGrowth& growth);

} // namespace picturesbench
