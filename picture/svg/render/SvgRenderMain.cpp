// glintrove-svg: runs librsvg for the SVG preview, in a process of its own,
// so that a document that makes librsvg abort, run on or ask for vast memory
// takes only this process down. Started by the program (SvgChild) as
// `glintrove-svg check|size|render`, the document on standard input and the
// answer on standard output (SvgProtocol.h); not meant to be run by hand.

#include "SvgLibrary.h"
#include "SvgProtocol.h"
#include "SvgRender.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

using svgprotocol::Header;
using svgprotocol::Status;

// Address space: the largest surface the preview's budget allows (some 341
// MiB at 4 bytes a pixel) with room for librsvg's own surfaces, its filters'
// and a decoded embedded picture or two; a document that asks more has its
// allocation fail here, and nowhere else.
constexpr rlim_t kMaxAddressSpace = rlim_t{2} << 30;
// Processor seconds (soft, then SIGXCPU; the hard limit a second later kills).
// The program's own deadline is longer, in wall-clock time.
constexpr rlim_t kMaxCpuSeconds = 10;
// Descriptors: fontconfig's caches and the libraries open a few at a time.
constexpr rlim_t kMaxOpenFiles = 64;
// Bytes of the answer written at once.
constexpr std::size_t kWriteChunk = 256 * 1024;

enum ExitCode { kAnswered = 0, kBroken = 1, kUsage = 2 };

// Whether the address-space limit can be set: a sanitizer's shadow memory
// alone is past any such limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

bool Limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    return ::setrlimit(resource, &limit) == 0;
}

// Before librsvg is touched: dies with the program, asks no more privileges,
// dumps no core and writes no file, and is held to its limits.
bool Confine()
{
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // A write to a file (fontconfig's cache, say) then fails with EFBIG
    // rather than killing the process with SIGXFSZ.
    std::signal(SIGXFSZ, SIG_IGN);
    return Limit(RLIMIT_CORE, 0, 0) && Limit(RLIMIT_FSIZE, 0, 0) &&
           Limit(RLIMIT_CPU, kMaxCpuSeconds, kMaxCpuSeconds + 1) && Limit(RLIMIT_NOFILE, kMaxOpenFiles, kMaxOpenFiles) &&
           (!kLimitAddressSpace || Limit(RLIMIT_AS, kMaxAddressSpace, kMaxAddressSpace));
}

// All of standard input; false past the protocol's largest document or on a
// read error.
bool ReadInput(std::vector<unsigned char>& input)
{
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        const std::size_t used = input.size();
        if (used > svgprotocol::kMaxInputBytes)
            return false;
        input.resize(used + kChunk);
        const ssize_t got = ::read(STDIN_FILENO, input.data() + used, kChunk);
        if (got < 0 && errno == EINTR) {
            input.resize(used);
            continue;
        }
        input.resize(used + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got <= 0)
            return got == 0 && input.size() <= svgprotocol::kMaxInputBytes;
    }
}

bool WriteAll(const void* data, std::size_t size)
{
    const auto* at = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, at, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool Answer(const Header& header)
{
    const svgprotocol::HeaderBytes bytes = svgprotocol::Encode(header);
    return WriteAll(bytes.data(), bytes.size());
}

bool Check()
{
    std::string why;
    if (LoadSvgLibraries(&why))
        return Answer({Status::Ok});
    why.resize(std::min<std::size_t>(why.size(), svgprotocol::kMaxReasonBytes));
    return Answer({Status::Missing, 0, 0, static_cast<std::uint32_t>(why.size())}) && WriteAll(why.data(), why.size());
}

bool Size(std::span<const unsigned char> input)
{
    const auto document = SvgDocument::Parse(input);
    const SvgPixelSize size = document ? document->PixelSize(svgprotocol::kMaxSizeSide) : SvgPixelSize{};
    if (size.width == 0)
        return Answer({Status::Refused});
    return Answer({Status::Ok, static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)});
}

// Refused before any surface is made when the size is none or past the
// preview's budget; the rows are sent a strip at a time, each surface row
// given back once sent.
bool Render(std::span<const unsigned char> input)
{
    auto document = SvgDocument::Parse(input);
    const SvgPixelSize size = document ? document->PixelSize(svgprotocol::kMaxRenderSide) : SvgPixelSize{};
    if (size.width == 0 ||
        !FitsPreviewBudget(static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height)) ||
        !document->Render(size))
        return Answer({Status::Refused});
    const auto width = static_cast<std::uint32_t>(size.width);
    const auto height = static_cast<std::int32_t>(size.height);
    if (!Answer({Status::Ok, width, static_cast<std::uint32_t>(height)}))
        return false;
    const std::size_t rowBytes = std::size_t{width} * 3;
    const std::size_t rowsPerWrite = std::max<std::size_t>(1, kWriteChunk / rowBytes);
    std::vector<std::uint8_t> strip(rowsPerWrite * rowBytes);
    std::size_t filled = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        document->TakeRow(y, strip.data() + filled);
        filled += rowBytes;
        if (filled == strip.size() || y + 1 == height) {
            if (!WriteAll(strip.data(), filled))
                return false;
            filled = 0;
        }
    }
    return true;
}

int Run(const std::string& mode)
{
    if (mode == svgprotocol::kCheck)
        return Check() ? kAnswered : kBroken;
    if (mode != svgprotocol::kSize && mode != svgprotocol::kRender)
        return kUsage;
    std::vector<unsigned char> input;
    if (!ReadInput(input))
        return Answer({Status::Refused}) ? kAnswered : kBroken;
    const bool answered = mode == svgprotocol::kSize ? Size(input) : Render(input);
    return answered ? kAnswered : kBroken;
}

} // namespace

int main(int argc, char** argv)
{
    if (!Confine())
        return kBroken;
    if (argc != 2)
        return kUsage;
    // Straight out: librsvg, GLib and fontconfig have nothing to write back,
    // and their teardown is only time.
    ::_exit(Run(argv[1]));
}
