#pragma once

#include <string>

namespace platform {

// Creates or replaces destination with a copy of source, safely: the data go
// into a temporary file in the destination's folder, every write is checked,
// and only a complete copy is renamed over the destination. On failure the
// old destination is left as it was, no temporary file remains, the result is
// false and *error (when given) says why.
bool FileCopy(const std::string& source, const std::string& destination, std::string* error = nullptr);

} // namespace platform
