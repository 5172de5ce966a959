#pragma once
// Comparing the bytes of two files.

#include <string>

namespace platform {

// True when both paths name regular files (links not followed) with the same
// bytes. False when they differ or either cannot be read.
bool SameContents(const std::string& a, const std::string& b);

} // namespace platform
