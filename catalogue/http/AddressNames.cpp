#include "AddressNames.h"

#include "AsciiText.h"

#include <cstdint>

namespace {

using platform::HexDigitValue;

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07u;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The segment with %XX sequences undone, or as it is when the result would
// not be valid UTF-8 (or a sequence is malformed).
std::string PercentDecoded(std::string_view segment)
{
    std::string decoded;
    decoded.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            decoded += segment[i];
            continue;
        }
        if (i + 2 >= segment.size() || HexDigitValue(segment[i + 1]) < 0 || HexDigitValue(segment[i + 2]) < 0)
            return std::string(segment);
        decoded += static_cast<char>(HexDigitValue(segment[i + 1]) * 16 + HexDigitValue(segment[i + 2]));
        i += 2;
    }
    return IsValidUtf8(decoded) ? decoded : std::string(segment);
}

bool IsUnfitForName(unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// Byte length of text cut to at most limit bytes at a character boundary.
std::size_t CutAt(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u)
        --end;
    return end;
}

std::string_view LastSegment(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

AddressParts SplitAddress(std::string_view address)
{
    AddressParts parts;
    std::string_view rest = address;
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    const std::size_t scheme = rest.find("://");
    if (scheme == std::string_view::npos) {
        // Not a hierarchical address (data:, about:): no host, all path.
        parts.path = rest;
        return parts;
    }
    rest.remove_prefix(scheme + 3);
    std::size_t hostEnd = rest.find_first_of("/?");
    if (hostEnd == std::string_view::npos)
        hostEnd = rest.size();
    std::string_view authority = rest.substr(0, hostEnd);
    rest.remove_prefix(hostEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // A port follows the last ':' unless that ':' sits inside an IPv6 literal.
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos)
        authority = authority.substr(0, colon);
    parts.host = authority;
    const std::size_t question = rest.find('?');
    parts.path = rest.substr(0, question);
    if (question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        parts.hasQuery = true;
    }
    return parts;
}

std::string ListNameOfAddress(std::string_view address)
{
    const AddressParts parts = SplitAddress(address);
    std::string name;
    if (parts.path.empty() || parts.path.back() == '/') {
        name = std::string(parts.host);
    } else {
        // Decoded as the export decodes it, so that the list and the saved
        // file show one name; the query stays as sent.
        name = PercentDecoded(LastSegment(parts.path));
        // Appended piece by piece: GCC 12 at -O3 takes "?" + std::string(...)
        // for an overlapping copy and warns.
        if (parts.hasQuery) {
            name += '?';
            name += parts.query;
        }
    }
    return name.empty() ? std::string(address) : name;
}

std::string ExportNameOfAddress(std::string_view address, std::string_view extension)
{
    const AddressParts parts = SplitAddress(address);
    const bool folderAddress = parts.path.empty() || parts.path.back() == '/';
    std::string stem = folderAddress ? std::string(parts.host) : PercentDecoded(LastSegment(parts.path));
    if (!folderAddress) {
        // The extension goes; a name that is all extension (".png") keeps it as its name.
        const std::size_t dot = stem.rfind('.');
        if (dot != std::string::npos && dot > 0)
            stem.resize(dot);
    }
    for (char& c : stem)
        if (IsUnfitForName(static_cast<unsigned char>(c)))
            c = '_';
    if (!stem.empty() && stem.front() == '.')
        stem.front() = '_';
    if (stem.empty())
        stem = "picture";
    stem.resize(CutAt(stem, MaxExportNameBytes - extension.size()));
    return stem.append(extension);
}
