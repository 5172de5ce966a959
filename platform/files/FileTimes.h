#pragma once
// When a file or folder last changed, asked without following a link: the
// cache finder uses it to tell the caches in use from those left behind.

#include "DirectoryListing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The modification time of path itself (a link's own time, not its
// target's), in microseconds since 1970-01-01 UTC; no value when it cannot be
// asked or does not fit.
std::optional<std::int64_t> ModificationTimeMicros(const std::string& path);

// The same, only when path is of that kind: a real folder or a regular file
// (a link is neither, whatever it points to).
std::optional<std::int64_t> ModificationTimeMicros(const std::string& path, EntryKind kind);

} // namespace platform
