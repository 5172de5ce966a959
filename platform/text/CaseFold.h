#pragma once
// Case-insensitive keys for names. The folder and file lists sort by them,
// the path mapping and the registry compare with them.

#include <string>
#include <string_view>

namespace platform {

// The text with every character case-folded (ASCII lower-cased, other
// characters by Unicode simple case folding, through the C library's
// character tables in a UTF-8 locale). Bytes that are not valid UTF-8 are
// kept as they are, so two different names never fold into the same key
// through a decoding error.
std::string FoldCase(std::string_view utf8);

// Appends FoldCase(utf8) to out (lets callers reuse one buffer).
void AppendFolded(std::string_view utf8, std::string& out);

// True when both texts fold to the same key.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

} // namespace platform
