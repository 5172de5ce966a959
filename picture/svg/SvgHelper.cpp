#include "SvgHelper.h"

#include "SvgChild.h"
#include "SvgProtocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::span<const unsigned char>;
using svgprotocol::Header;
using svgprotocol::Status;

constexpr char kHelperName[] = "glintrove-svg";

bool IsExecutableFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether path (resolved already) lies inside folder as the system resolves
// it. Plain POSIX calls: every program that links this binds what it imports
// at its start, the many that never show an SVG too.
bool IsWithin(const std::string& path, const char* folder)
{
    char resolved[PATH_MAX];
    if (::realpath(folder, resolved) == nullptr)
        return false;
    const std::string base = std::string(resolved) + "/";
    return path.compare(0, base.size(), base) == 0;
}

// The running program's own file, resolved; empty when it cannot be read.
std::string SelfPath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    return length > 0 && static_cast<std::size_t>(length) < sizeof path ? std::string(path, static_cast<std::size_t>(length))
                                                                           : std::string();
}

std::optional<Header> ReadHeader(SvgChild& child)
{
    svgprotocol::HeaderBytes bytes{};
    if (!child.Read(bytes.data(), bytes.size()))
        return std::nullopt;
    return svgprotocol::Decode(bytes);
}

// A helper answer's text, for a message: its control characters (a line
// break, an escape sequence) are shown as '?'.
std::string Printable(std::string text)
{
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return text;
}

// The child started and given the whole of its input.
bool Start(SvgChild& child, Bytes bytes, std::string* why = nullptr)
{
    return child.Started(why) && child.Send(bytes);
}

SvgChild::Clock::time_point DeadlineOf(const SvgHelper& helper)
{
    return SvgChild::Clock::now() + helper.deadline;
}

bool Sendable(Bytes bytes)
{
    return !bytes.empty() && bytes.size() <= svgprotocol::kMaxInputBytes;
}

} // namespace

std::optional<std::string> FindSvgHelper(std::string* why)
{
    std::vector<std::string> places;
    const std::string self = SelfPath();
    if (const std::size_t slash = self.rfind('/'); slash != std::string::npos) {
        places.push_back(self.substr(0, slash + 1) + kHelperName);
        // The build tree's only for a program of that tree: an installed
        // program never runs a file at a path of the machine it was built on.
        if (IsWithin(self, GLINTROVE_SVG_HELPER_BUILD_TREE))
            places.emplace_back(GLINTROVE_SVG_HELPER_BUILD_PATH);
    }
    places.emplace_back(GLINTROVE_SVG_HELPER_INSTALLED_PATH);
    for (const std::string& place : places) {
        if (IsExecutableFile(place))
            return place;
    }
    if (why) {
        *why = "The SVG renderer " + std::string(kHelperName) + " is missing (looked for";
        for (const std::string& place : places)
            *why += " " + place;
        *why += "): reinstall the Debian package glintrove";
    }
    return std::nullopt;
}

bool CheckSvgHelper(const SvgHelper& helper, std::string* why)
{
    SvgChild child(helper.path, svgprotocol::kCheck, DeadlineOf(helper));
    std::string problem;
    if (!Start(child, {}, &problem)) {
        if (why)
            *why = problem.empty() ? helper.path + " did not take its request" : problem;
        return false;
    }
    const auto header = ReadHeader(child);
    const bool sized = header && header->width == 0 && header->height == 0;
    if (sized && header->status == Status::Ok && header->textBytes == 0 && child.Finish())
        return true;
    std::string reason;
    if (sized && header->status == Status::Missing && header->textBytes > 0 &&
        header->textBytes <= svgprotocol::kMaxReasonBytes) {
        reason.resize(header->textBytes);
        if (!child.Read(reason.data(), reason.size()) || !child.Finish())
            reason.clear();
    }
    if (why)
        *why = reason.empty() ? helper.path + " gave no answer whether librsvg loads" : Printable(reason);
    return false;
}

std::optional<PictureFacts> ReadSvgFactsIn(const SvgHelper& helper, Bytes bytes)
{
    if (!Sendable(bytes))
        return std::nullopt;
    SvgChild child(helper.path, svgprotocol::kSize, DeadlineOf(helper));
    if (!Start(child, bytes))
        return std::nullopt;
    const auto header = ReadHeader(child);
    // A refusal, or anything the helper should not say, is no size.
    if (!header || header->status != Status::Ok || header->textBytes != 0 || header->width == 0 ||
        header->height == 0 || header->width > svgprotocol::kMaxSizeSide ||
        header->height > svgprotocol::kMaxSizeSide || !child.Finish())
        return std::nullopt;
    PictureFacts facts;
    facts.kind = PictureKind::Svg;
    facts.width = header->width;
    facts.height = header->height;
    facts.frames = 1;
    return facts;
}

bool DecodeSvgIn(const SvgHelper& helper, Bytes bytes, PictureCanvas& canvas)
{
    if (!Sendable(bytes))
        return false;
    SvgChild child(helper.path, svgprotocol::kRender, DeadlineOf(helper));
    if (!Start(child, bytes))
        return false;
    const auto header = ReadHeader(child);
    // The size is checked against the budget before the canvas is made, as
    // if the helper had not: it may have been taken over by the document.
    if (!header || header->status != Status::Ok || header->textBytes != 0 || header->width == 0 ||
        header->height == 0 || header->width > svgprotocol::kMaxRenderSide ||
        header->height > svgprotocol::kMaxRenderSide || !FitsPreviewBudget(header->width, header->height))
        return false;
    const auto width = static_cast<std::int32_t>(header->width);
    const auto height = static_cast<std::int32_t>(header->height);
    if (!canvas.Begin(width, height))
        return false;
    const std::size_t rowBytes = std::size_t{header->width} * 3;
    for (std::int32_t y = 0; y < height; ++y) {
        if (!child.Read(canvas.Row(y), rowBytes))
            return false;
    }
    return child.Finish();
}
