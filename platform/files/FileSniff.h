#pragma once
// Looking at the first bytes of files that a search found.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// True when `name`, relative to the open folder dirFd (AT_FDCWD: the current
// folder, or an absolute name), is a regular file whose first bytes are
// exactly `prefix` (at most 64 bytes). A link is not followed (the search
// never follows links); the file is opened once without blocking, so a FIFO
// or device swapped in cannot hang the look, and at most prefix.size() bytes
// are read.
bool StartsWithBytesAt(int dirFd, const char* name, std::string_view prefix);

// The first bytes of `name` (at most maxBytes, fewer when the file is
// shorter) into start, and its size, opened as StartsWithBytesAt opens it;
// false when it is not a regular file or cannot be read.
bool ReadStartAt(int dirFd, const char* name, std::size_t maxBytes, std::vector<unsigned char>& start,
                 std::uint64_t& size);

} // namespace platform
