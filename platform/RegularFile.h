#pragma once
// Opening outside files for reading. Every file the program reads (a picture
// to preview, an export source, the registry, the cache index) comes through
// here: the open never blocks (a FIFO or a device cannot hang it), the
// descriptor is close-on-exec, and nothing but a regular file is accepted.

#include "UniqueFd.h"

#include <cstdio>
#include <string>

namespace platform {

enum class LinkPolicy {
    Follow,    // a path the user named: a link to a regular file is fine
    NoFollow,  // a file the search found: the search never follows links
};

// An open, blocking-mode descriptor of a regular file, or an empty one with
// *error (when given) set to the errno value: ENOENT, EACCES, ELOOP (a link
// under NoFollow), EISDIR (a folder), EINVAL (any other kind of file: FIFO,
// device, socket), ... A path holding a NUL is refused with EINVAL. The kind
// is checked on the open descriptor (fstat), so a file swapped in after a
// check elsewhere is still caught; no byte is read before it.
UniqueFd OpenRegularFile(const std::string& path, LinkPolicy links, int* error = nullptr);

// The same, as a C stream in a reading mode ("rb") that owns its descriptor:
// for libraries that read from a FILE*. Null, with *error, on failure.
std::FILE* OpenRegularFileStream(const std::string& path, LinkPolicy links, const char* mode = "rb",
                                 int* error = nullptr);

} // namespace platform
