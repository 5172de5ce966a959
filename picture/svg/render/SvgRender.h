#pragma once
// An SVG document on librsvg: its size as rsvg-convert gives it, and its
// pixels rendered whole. Only glintrove-svg runs this: librsvg aborts or runs
// on without end on some hostile documents, which must not take the program
// with them.

#include "SurfaceMemory.h"
#include "SvgLibrary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

struct SvgPixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

class SvgDocument {
public:
    // The document of bytes, parsed with librsvg's limits; no value when it
    // is not an SVG, is compressed, or the libraries cannot be loaded.
    static std::optional<SvgDocument> Parse(std::span<const unsigned char> bytes);

    // The size rendered at, each side rounded up to whole pixels as
    // rsvg-convert rounds; 0 x 0 when it has none or a side is past maxSide.
    SvgPixelSize PixelSize(std::int64_t maxSide) const;

    // Renders the document whole at size (a PixelSize of it) on an ARGB
    // surface of its own; false when the surface cannot be had or librsvg fails.
    bool Render(SvgPixelSize size);

    // Rendered row y into to (width * 3 bytes: blue, green, red, alpha
    // dropped as the pixel's own colour, black where nothing is drawn). Rows
    // are taken from the top, once each: the surface's rows above are given back.
    void TakeRow(std::int32_t y, std::uint8_t* to);

private:
    struct HandleUnref {
        void operator()(RsvgHandle* handle) const;
    };
    using Handle = std::unique_ptr<RsvgHandle, HandleUnref>;

    explicit SvgDocument(Handle handle) : handle_(std::move(handle)) {}

    Handle handle_;
    std::unique_ptr<SurfaceMemory> surface_;
    std::int32_t width_ = 0;
    std::size_t rowBytes_ = 0;
};
