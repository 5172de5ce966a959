#pragma once
// ASCII-only helpers for the fields of file formats and protocols (header
// names, codings, hex digits), whose rules are not the locale's: no locale
// is consulted, and bytes past 0x7F are left as they are.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when a and b differ at most in the case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when text starts with prefix, ignoring the case of ASCII letters.
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// The text without any of the characters in blanks at either end.
std::string_view TrimAscii(std::string_view text, std::string_view blanks = " \t");

// The value of a hexadecimal digit (either case), or -1 for any other byte.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of text when it is one or more ASCII digits and nothing else (no
// sign, no blank, no "0x") and fits 64 bits; no value otherwise.
std::optional<std::uint64_t> ParseDecimalDigits(std::string_view text);

// The number that digits spells: 1 to 16 lower-case hex digits and nothing
// else, as the names and ids that caches write; no value otherwise.
std::optional<std::uint64_t> ParseLowerHex(std::string_view digits);

} // namespace platform
