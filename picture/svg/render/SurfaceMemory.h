#pragma once
// The pixels of the surface an SVG is rendered on, in memory of their own that
// is given back to the system as the rows are used: the picture is rendered
// whole (at once, exactly as rsvg-convert renders it), then moved row by row
// from the top into the canvas, and the rows behind are let go. The canvas's
// own memory is taken from the system untouched and is only made real as its
// rows are written, so the two together stay near the surface's size.

#include <cstddef>
#include <cstdint>

class SurfaceMemory {
public:
    SurfaceMemory() = default;
    ~SurfaceMemory();
    SurfaceMemory(const SurfaceMemory&) = delete;
    SurfaceMemory& operator=(const SurfaceMemory&) = delete;

    // bytes of zeros (transparent black), whole pages; false when the
    // system will not give them. Once.
    bool Allocate(std::size_t bytes);

    std::uint8_t* Data() { return data_; }

    // Gives back the whole pages before offset: read after this, they hold zeros.
    void ReleaseBefore(std::size_t offset);

private:
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t released_ = 0;  // bytes from the start already given back
};
