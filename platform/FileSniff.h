#pragma once
// Looking at the first bytes of files that a search found.

#include <string>
#include <string_view>

namespace platform {

// True when the path names a regular file (not through a link: the search
// never follows links) whose first bytes are exactly `prefix`. Opens the file
// once without blocking and reads at most prefix.size() bytes.
bool StartsWithBytes(const std::string& path, std::string_view prefix);

} // namespace platform
