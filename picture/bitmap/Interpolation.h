#pragma once
// Bilinear resampling of 24-bit blue-green-red pixel memory, working in place
// on two bitmaps' rows. The arithmetic is fixed so that every kernel gives the
// same bytes:
//  - step = (source size - 1) / destination size, in double, kept as float;
//  - position = step * index in double, kept as float; its integer part picks
//    the first source pixel (or row), the rest is the weight of the next one;
//  - first the two source rows are blended per column, (1 - fy) * a + fy * b
//    in double, and rounded to an integer (halfway to even); then the two
//    columns the same way with fx; the result is clamped to 0..255.
// Rows are memory rows in both grids, so nothing is flipped. The bytes after
// a destination row's last pixel are never written. A neighbour past the
// source's last row or column is that last row or column itself, so a source
// of one row or one column is read only inside its memory.

#include <cstdint>

namespace picture {

struct SourcePixels {
    const std::uint8_t* bits = nullptr;
    std::int32_t stride = 0; // bytes from one memory row to the next
    std::int32_t width = 0;  // pixels per row
    std::int32_t height = 0; // rows
};

struct DestinationPixels {
    std::uint8_t* bits = nullptr;
    std::int32_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class InterpolationKernel {
    Reference, // the arithmetic written out pixel by pixel, no tables
    Scalar,    // per-column tables, each source row blended once per destination row
    Avx2,      // the Scalar plan with the double arithmetic four lanes wide
};

// Whether this processor can run the kernel (Reference and Scalar always can).
bool KernelAvailable(InterpolationKernel kernel);
// The fastest kernel this processor can run.
InterpolationKernel FastestKernel();

// Fills every pixel of destination from source with the fastest kernel.
// False, with nothing written, when either grid has no memory, a size below
// 1, or a stride shorter than its pixels, or when the working tables cannot
// be allocated.
bool InterpolateBilinear(const SourcePixels& source, const DestinationPixels& destination);
// The same with a chosen kernel; false also when the kernel cannot run here.
bool InterpolateBilinear(const SourcePixels& source, const DestinationPixels& destination,
                         InterpolationKernel kernel);

} // namespace picture
