#pragma once
// The SVG preview's requests to glintrove-svg, the helper process that runs
// librsvg, and where that helper is. Each request is a child process of its
// own (SvgChild), and every word of its answer is checked before it is used:
// a document may make librsvg abort, run on or take vast memory, and then
// only the helper is lost.

#include "PictureCanvas.h"
#include "PictureFacts.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

// How long a request may take, in wall-clock time, before the helper is
// killed: far more than any picture the budget allows takes to render, and
// past the helper's own limit of processor time (SvgRenderMain.cpp).
inline constexpr std::chrono::milliseconds kSvgHelperDeadline{15000};

struct SvgHelper {
    std::string path;  // the glintrove-svg to start
    std::chrono::milliseconds deadline = kSvgHelperDeadline;
};

// The helper beside the running program; else, for a program of the build
// tree, the one built there; else the installed one. No value, with *why
// naming the places looked in, when none of them is there.
std::optional<std::string> FindSvgHelper(std::string* why = nullptr);

// Whether the helper runs and can load librsvg; false, with *why (the
// helper's own words when a library is missing, naming its Debian package).
bool CheckSvgHelper(const SvgHelper& helper, std::string* why = nullptr);

// The helper's answers to ReadSvgFacts and DecodeSvg (SvgDecoder.h). The
// picture's rows go straight from the helper's answer into the canvas, once
// its size has passed the preview's budget.
std::optional<PictureFacts> ReadSvgFactsIn(const SvgHelper& helper, std::span<const unsigned char> bytes);
bool DecodeSvgIn(const SvgHelper& helper, std::span<const unsigned char> bytes, PictureCanvas& canvas);
