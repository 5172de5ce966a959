#pragma once
// Opening outside files for reading. Every file the program reads (a picture
// to preview, an export source, the registry, the cache index) comes through
// here: the open never blocks (a FIFO or a device cannot hang it), the
// descriptor is close-on-exec, and nothing but a regular file is accepted.

#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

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

// The same, left in non-blocking mode: reads of a regular file never block,
// so a reader that only reads saves the system call that switches back. The
// file's size, which the kind check already learnt, goes to *size if given.
UniqueFd OpenRegularFileNonBlocking(const std::string& path, LinkPolicy links, int* error = nullptr,
                                    std::uint64_t* size = nullptr);

// The same, as a C stream in a reading mode ("rb") that owns its descriptor:
// for libraries that read from a FILE*. Null, with *error, on failure.
std::FILE* OpenRegularFileStream(const std::string& path, LinkPolicy links, const char* mode = "rb",
                                 int* error = nullptr);

// read(2) that goes on after an interruption: the bytes read, 0 at the end
// of the file, -1 (errno set) on failure.
ssize_t ReadSome(int fd, void* buffer, std::size_t size);

// Reads until `size` bytes or the end of the file: the bytes read (fewer only
// at the end), or -1 (errno set) on failure.
ssize_t ReadFull(int fd, void* buffer, std::size_t size);

// Reads `size` bytes at `offset` (pread, going on after interruptions and
// short reads): the bytes read (fewer only at the end of the file), or -1
// (errno set) on failure. The descriptor's own position does not move.
ssize_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// The size of an open file in bytes, or false (errno set).
bool FileSizeOf(int fd, std::uint64_t& size);

// The whole of a regular file, opened as OpenRegularFile does, into bytes.
// A file larger than maxBytes is refused with EFBIG, before any byte is read
// when its size says so, or once it has grown past it while being read.
// False, with *error (when given) set to the errno value, on failure.
bool ReadRegularFile(const std::string& path, LinkPolicy links, std::uint64_t maxBytes,
                     std::vector<unsigned char>& bytes, int* error = nullptr);

} // namespace platform
