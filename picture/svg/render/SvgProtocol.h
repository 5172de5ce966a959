#pragma once
// What the program and glintrove-svg, the process that runs librsvg for it,
// say to each other. The helper is started as `glintrove-svg <mode>` and reads
// the whole document on its standard input before it writes anything; its
// answer on standard output is a header of five little-endian 32-bit words
// (magic, status, width, height, text bytes), then, for a rendered picture,
// its rows from the top, blue, green, red, width * 3 bytes each, or for a
// library that cannot be loaded, the reason in text. It then exits with 0.
// The program believes nothing of it unchecked: the helper runs the code a
// hostile document may have taken over.

#include "PictureCanvas.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace svgprotocol {

// Whether librsvg can be loaded (no input): Ok, or Missing with the reason.
inline constexpr char kCheck[] = "check";
// The document's size: Ok with it, or Refused.
inline constexpr char kSize[] = "size";
// The document's pixels: Ok with the size and the rows, or Refused.
inline constexpr char kRender[] = "render";

// "GSV1": a helper of another build, or one that writes anything else, is not heard.
inline constexpr std::uint32_t kMagic = 0x31565347;

// Zero is none of them: a header of zeros is no answer.
enum class Status : std::uint32_t { Ok = 1, Refused = 2, Missing = 3 };

// The widest and tallest image surface cairo makes.
inline constexpr std::uint32_t kMaxRenderSide = 32767;
// The most a size answer may give for a side: what PictureFacts and the
// canvas count in.
inline constexpr std::uint32_t kMaxSizeSide = 0x7FFFFFFF;
// The largest document sent: as much as the preview reads of a file.
inline constexpr std::size_t kMaxInputBytes = static_cast<std::size_t>(MaxPreviewBitmapBytes);
// The longest reason a library could not be loaded (the loader's text, the
// soname and the package).
inline constexpr std::uint32_t kMaxReasonBytes = 4096;

struct Header {
    Status status = Status::Refused;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t textBytes = 0;
};

inline constexpr std::size_t kHeaderBytes = 20;
using HeaderBytes = std::array<std::uint8_t, kHeaderBytes>;

inline HeaderBytes Encode(const Header& header)
{
    const std::uint32_t words[] = {kMagic, static_cast<std::uint32_t>(header.status), header.width, header.height,
                                   header.textBytes};
    HeaderBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return bytes;
}

// The header, or no value when the magic or the status is not one of ours.
// The sizes are the caller's to check against what it asked.
inline std::optional<Header> Decode(const HeaderBytes& bytes)
{
    std::uint32_t words[kHeaderBytes / 4] = {};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        words[i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
    if (words[0] != kMagic)
        return std::nullopt;
    const auto status = static_cast<Status>(words[1]);
    if (status != Status::Ok && status != Status::Refused && status != Status::Missing)
        return std::nullopt;
    return Header{status, words[2], words[3], words[4]};
}

} // namespace svgprotocol
