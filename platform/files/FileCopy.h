#pragma once

#include "RegularFile.h"

#include <string>

namespace platform {

// Creates or replaces destination with a copy of source, which must be a
// regular file (opened as OpenRegularFile does, with the given link policy),
// safely: the data go through a FileReplacement, so every write is checked,
// only a complete copy is renamed over the destination, and a destination
// that is a device, FIFO, socket or folder is refused. The copy gets the
// source's permission bits. On failure the old destination is left as it
// was, no temporary file remains, the result is false and *error (when given)
// says why.
bool FileCopy(const std::string& source, const std::string& destination, LinkPolicy sourceLinks,
              std::string* error = nullptr);

} // namespace platform
