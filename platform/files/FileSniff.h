#pragma once
// Looking at the first bytes of files that a search found.

#include <string_view>

namespace platform {

// True when `name`, relative to the open folder dirFd (AT_FDCWD: the current
// folder, or an absolute name), is a regular file whose first bytes are
// exactly `prefix` (at most 64 bytes). A link is not followed (the search
// never follows links); the file is opened once without blocking, so a FIFO
// or device swapped in cannot hang the look, and at most prefix.size() bytes
// are read.
bool StartsWithBytesAt(int dirFd, const char* name, std::string_view prefix);

} // namespace platform
