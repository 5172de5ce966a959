/*
 * Compares, trims and parses ASCII text byte by byte without any locale.
 */
#include "AsciiText.h"

#include <limits>

namespace platform {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Equal lengths plus a matching prefix amount to full equality.
    return a.size() == b.size() && StartsWithIgnoringAsciiCase(a, b);
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
            return false;
    }
    return true;
}

std::string_view TrimAscii(std::string_view text, std::string_view blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // Once a non-blank exists, find_last_not_of finds one too, so the length is at least 1; "  ab
    // " gives "ab".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<std::uint64_t> ParseDecimalDigits(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value*10+digit fits only if value <= (max-digit)/10, checked before multiplying, so
        // "18446744073709551616" fails at its last digit.
        if (value > (kMax - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> ParseLowerHex(std::string_view digits)
{
    // Sixteen hex digits fill 64 bits exactly, so the loop needs no overflow check.
    if (digits.empty() || digits.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        // AsciiLower(c) != c rejects upper-case A to F; "ff" gives 255.
        if (AsciiLower(c) != c || HexDigitValue(c) < 0)
            return std::nullopt;
        value = value << 4 | static_cast<unsigned>(HexDigitValue(c));
    }
    return value;
}

} // namespace platform
