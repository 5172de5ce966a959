/*
 * Tells a body's picture kind from its first bytes and total size, one rule per kind.
 * PictureKindOf tries the rules in AllPictureKinds order, and the first match wins. SniffBytesFor
 * says how many bytes to read first for the chosen kinds. CouldStartAs and LeadingBytesOf let a
 * caller turn a body away early from its first few bytes. They use each kind's fixed leading bytes
 * and, for SVG, the same LookForSvg walk IsSvg uses, whose Unknown answer keeps a short start in
 * play.
 */
#include "PictureSniff.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::string_view kJpeg("\xFF\xD8\xFF", 3);
constexpr std::string_view kGif8("GIF8", 4);
constexpr std::string_view kRiff("RIFF", 4);
constexpr std::string_view kBoxSizeHigh("\0\0", 2);  // a first box of at most 4096 bytes
constexpr std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);
constexpr std::string_view kIco("\0\0\1\0", 4);
constexpr std::string_view kBm("BM", 2);
// What an SVG's text may start with, after any byte-order mark.
constexpr std::string_view kSvgFirsts[] = {"<", " ", "\t", "\r", "\n"};

constexpr std::size_t kMaxFtypBytes = 4096;

bool StartsWith(Bytes bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// An offset equal to the size gives an empty subspan and past it gives false, so rules can test
// offsets beyond short data without bounds checks of their own.
bool At(Bytes bytes, std::size_t offset, std::string_view text)
{
    return offset <= bytes.size() && StartsWith(bytes.subspan(offset), text);
}

using platform::Be32;
using platform::Le16;
using platform::Le32;

bool IsGif(Bytes b) { return At(b, 0, "GIF87a") || At(b, 0, "GIF89a"); }

bool IsWebp(Bytes b)
{
    // Offsets 0 "RIFF", 4 the RIFF size (not checked), 8 "WEBP", 12 the first chunk's
    // four-character type.
    return At(b, 0, kRiff) && At(b, 8, "WEBP") && (At(b, 12, "VP8 ") || At(b, 12, "VP8L") || At(b, 12, "VP8X"));
}

bool IsAvif(Bytes b, std::uint64_t total)
{
    if (b.size() < 16 || !At(b, 4, "ftyp"))
        return false;
    const std::uint32_t size = Be32(b, 0);
    // The box must lie within the bytes read so that every brand can be scanned, and brands are
    // four bytes each. For example, size 24 gives the major brand at 8, the minor version at 12,
    // then compatible brands at 16 and 20.
    if (size < 16 || size > kMaxFtypBytes || size > total || size > b.size() || size % 4 != 0)
        return false;
    const auto brand = [&](std::size_t at) { return At(b, at, "avif") || At(b, at, "avis"); };
    if (brand(8))
        return true;
    // Starts at 16, past the minor version at 12, and stops while a whole four-byte brand still
    // fits inside the box.
    for (std::size_t at = 16; at + 4 <= size; at += 4)
        if (brand(at))
            return true;
    return false;
}

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The offset just past the first occurrence of end at or after from; npos
// when it is not within text.
std::size_t PastEnd(std::string_view text, std::size_t from, std::string_view end)
{
    const std::size_t at = text.find(end, from);
    return at == std::string_view::npos ? at : at + end.size();
}

// Past a DOCTYPE declaration, whose internal subset ("[...]") may hold '>'.
std::size_t PastDoctype(std::string_view text, std::size_t from)
{
    // Brackets nest the internal subset, so a '>' inside it does not end the declaration. Quoted
    // text is skipped whole. An unclosed quote gives npos, which the caller reads as Unknown.
    int depth = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[')
            ++depth;
        else if (c == ']' && depth > 0)
            --depth;
        else if (c == '>' && depth == 0)
            return i + 1;
        else if (c == '"' || c == '\'') {
            const std::size_t close = text.find(c, i + 1);
            if (close == std::string_view::npos)
                return close;
            i = close;
        }
    }
    return std::string_view::npos;
}

enum class SvgLook { Svg, NotSvg, Unknown };

// Follows the SVG rule over the text's first bytes: Unknown when they end
// before the first element's name does.
SvgLook LookForSvg(Bytes b)
{
    // Only the first PictureSniffBytes count, so a longer start is judged on those alone.
    std::string_view text(reinterpret_cast<const char*>(b.data()), std::min(b.size(), PictureSniffBytes));
    // Two bytes EF BB could still become a byte-order mark.
    if (text.size() < kUtf8Bom.size() && kUtf8Bom.starts_with(text))
        return SvgLook::Unknown;
    if (text.starts_with(kUtf8Bom))
        text.remove_prefix(kUtf8Bom.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        if (text[i] != '<')
            return SvgLook::NotSvg;
        const std::string_view rest = text.substr(i);
        // Too short yet to tell which construct this is.
        if (rest.size() < 9 && (std::string_view("<!DOCTYPE").starts_with(rest) ||
                                std::string_view("<!--").starts_with(rest) || std::string_view("<svg ").starts_with(rest)))
            return SvgLook::Unknown;
        if (rest.starts_with("<?"))
            i = PastEnd(text, i + 2, "?>");
        else if (rest.starts_with("<!--"))
            i = PastEnd(text, i + 4, "-->");
        else if (rest.starts_with("<!DOCTYPE"))
            i = PastDoctype(text, i + 9);
        else if (rest.size() <= 4 && std::string_view("<svg").starts_with(rest))
            return SvgLook::Unknown;
        else {
            // The first element: "svg" and then the end of its name.
            return rest.size() > 4 && rest.starts_with("<svg") &&
                           (IsBlank(static_cast<unsigned char>(rest[4])) || rest[4] == '>' || rest[4] == '/')
                       ? SvgLook::Svg
                       : SvgLook::NotSvg;
        }
        // A declaration, comment or DOCTYPE that does not close within the text might still close
        // later.
        if (i == std::string_view::npos)
            return SvgLook::Unknown;
    }
    // Only blanks so far: the first element is still to come.
    return SvgLook::Unknown;
}

// Within the first 4 KiB, or not at all.
bool IsSvg(Bytes b) { return LookForSvg(b) == SvgLook::Svg; }

bool IsIco(Bytes b, std::uint64_t total)
{
    if (b.size() < 6 || !At(b, 0, kIco))
        return false;
    // For example, count 2 puts the directory at 6 to 38, with 16-byte entries whose data size
    // sits at +8 and offset at +12. At most 255 entries keeps the directory within 6 + 16 × 255 =
    // 4086 bytes, inside PictureSniffBytes.
    const std::uint32_t count = Le16(b, 4);
    const std::size_t directoryEnd = 6 + std::size_t{16} * count;
    if (count < 1 || count > 255 || directoryEnd > b.size())
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + std::size_t{16} * i;
        const std::uint64_t bytes = Le32(b, entry + 8);
        const std::uint64_t offset = Le32(b, entry + 12);
        // Sums are taken in 64 bits, so a huge offset plus size cannot wrap past the total.
        if (bytes == 0 || offset < directoryEnd || offset + bytes > total)
            return false;
    }
    return true;
}

bool IsBmp(Bytes b, std::uint64_t total)
{
    if (b.size() < 18 || !At(b, 0, kBm))
        return false;
    // After the 14-byte file header comes the info header's size. The pixel offset sits at 10.
    const std::uint32_t headerBytes = Le32(b, 14);
    constexpr std::uint32_t kKnown[] = {12, 16, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kKnown), std::end(kKnown), headerBytes) == std::end(kKnown))
        return false;
    const std::uint64_t pixels = Le32(b, 10);
    // For example, a 40-byte header needs pixels at 54 or later and before the end of the body.
    return 14 + std::uint64_t{headerBytes} <= total && pixels >= 14 + std::uint64_t{headerBytes} && pixels < total;
}

} // namespace

std::size_t SniffBytesFor(PictureKinds kinds)
{
    // These rules may read up to 4096 bytes. BMP reads up to byte 18 (a 32-bit field at 14) and
    // WebP up to 16. PNG's 8 bytes also cover JPEG's 3 and GIF's 6.
    if (kinds.Has(PictureKind::Svg) || kinds.Has(PictureKind::Ico) || kinds.Has(PictureKind::Avif))
        return PictureSniffBytes;
    if (kinds.Has(PictureKind::Bmp) || kinds.Has(PictureKind::Webp))
        return 18;
    return PngSignature.size();
}

std::optional<PictureKind> PictureKindOf(Bytes start, std::uint64_t totalBytes, PictureKinds kinds)
{
    // A start longer than the body is cut to it.
    if (start.size() > totalBytes)
        start = start.first(static_cast<std::size_t>(totalBytes));
    const auto meets = [&](PictureKind kind) {
        switch (kind) {
        case PictureKind::Png: return StartsWith(start, PngSignature);
        case PictureKind::Jpeg: return StartsWith(start, kJpeg);
        case PictureKind::Gif: return IsGif(start);
        case PictureKind::Webp: return IsWebp(start);
        case PictureKind::Avif: return IsAvif(start, totalBytes);
        case PictureKind::Svg: return IsSvg(start);
        case PictureKind::Ico: return IsIco(start, totalBytes);
        case PictureKind::Bmp: return IsBmp(start, totalBytes);
        }
        // Reached only for a value outside the enum.
        return false;
    };
    for (const PictureKind kind : AllPictureKinds)
        if (kinds.Has(kind) && meets(kind))
            return kind;
    return std::nullopt;
}

bool CouldStartAs(PictureKinds kinds, Bytes known)
{
    for (const PictureKind kind : AllPictureKinds) {
        if (!kinds.Has(kind))
            continue;
        // A known start that is NotSvg, or one of 4096 bytes or more that is not yet Svg, can no
        // longer become an SVG.
        if (kind == PictureKind::Svg) {
            // Past the first 4 KiB the rule has its answer: a known start that
            // long is judged whole.
            if (LookForSvg(known) != SvgLook::NotSvg && (known.size() < PictureSniffBytes || IsSvg(known)))
                return true;
            continue;
        }
        for (const std::string_view lead : LeadingBytesOf(PictureKinds::Of(kind))) {
            // Only the overlap is compared: known "\x89P" matches PNG on two bytes, and an empty
            // start matches every lead.
            const std::size_t n = std::min(lead.size(), known.size());
            if (std::memcmp(lead.data(), known.data(), n) == 0)
                return true;
        }
    }
    return false;
}

std::vector<std::string_view> LeadingBytesOf(PictureKinds kinds)
{
    std::vector<std::string_view> leads;
    const auto add = [&](PictureKind kind, std::string_view lead) {
        if (kinds.Has(kind))
            leads.push_back(lead);
    };
    add(PictureKind::Png, PngSignature);
    add(PictureKind::Jpeg, kJpeg);
    add(PictureKind::Gif, kGif8);
    add(PictureKind::Webp, kRiff);
    // An AVIF's first box is at most 4096 bytes, so the top two bytes of its big-endian size are
    // zero.
    add(PictureKind::Avif, kBoxSizeHigh);
    add(PictureKind::Ico, kIco);
    add(PictureKind::Bmp, kBm);
    // An SVG may open with the byte-order mark or any one of these first characters.
    if (kinds.Has(PictureKind::Svg)) {
        leads.push_back(kUtf8Bom);
        for (const std::string_view first : kSvgFirsts)
            leads.push_back(first);
    }
    return leads;
}
