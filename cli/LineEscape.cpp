#include "LineEscape.h"

#include <cstdint>
#include <cstring>

namespace cli {

namespace {

bool NeedsEscape(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || byte == '\\';
}

// Whether any of eight bytes needs escaping, eight at a time: a list prints
// hundreds of long paths, nearly all of them plain.
bool AnyNeedsEscape(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below20 = (word - ones * 0x20) & ~word & highs;
    return (below20 | hasZero(word ^ (ones * 0x7F)) | hasZero(word ^ (ones * '\\'))) != 0;
}

} // namespace

std::string EscapeForLine(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::uint64_t word = 0; text.size() - i >= sizeof word) {
            std::memcpy(&word, text.data() + i, sizeof word);
            if (!AnyNeedsEscape(word)) {
                i += sizeof word - 1;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!NeedsEscape(byte))
            continue;
        // Plain bytes are copied a run at a time: most fields have no byte to escape.
        escaped.append(text, start, i - start);
        start = i + 1;
        switch (byte) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += "\\x";
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0x0F];
        }
    }
    escaped.append(text, start, text.size() - start);
    return escaped;
}

} // namespace cli
