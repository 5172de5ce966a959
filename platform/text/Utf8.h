#pragma once
// Small UTF-8 helpers for names that come from the file system or from files.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Decodes the UTF-8 sequence at s[i]: returns its length and sets cp, or
// returns 0 when the bytes there are not a valid shortest-form sequence of a
// non-surrogate code point (i must be < s.size()).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp);

// Appends the code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(char32_t cp, std::string& out);

} // namespace platform
