#pragma once
// Writing a file in place of another, safely: the bytes go into a hidden
// temporary file beside the destination, every write and the close are
// checked, and only a complete file is renamed over the destination. Only a
// regular file (or a symbolic link, which is replaced as a link, its target
// untouched) is ever replaced: a device, FIFO, socket or folder at the
// destination is refused and stays as it was. The temporary file is known
// to the interrupt cleanup (InterruptCleanup.h), so that SIGINT, SIGTERM or
// SIGHUP while it is written remove it too.

#include "UniqueFd.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>

namespace platform {

class FileReplacement {
public:
    FileReplacement() = default;
    // Removes the temporary file unless Commit() succeeded.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Checks the destination and makes the temporary file. False, with
    // *error (when given) saying why: a destination of the wrong kind is
    // named ("<path> is a FIFO, not a regular file; it was left as it is"),
    // other failures are the system's words ("Permission denied"), which the
    // caller shows beside the name.
    bool Open(const std::string& destination, std::string* error = nullptr);
    // The temporary file's descriptor (-1 before Open or after Commit).
    int fd() const { return fd_.get(); }
    // Writes all bytes; false (errno set) on any failure, a full disk included.
    bool Write(const void* data, std::size_t size);
    // Writes all bytes of the pieces in order, as one writev(2) where it can;
    // the pieces are used up (changed) on the way. False (errno set) on failure.
    bool WriteVector(iovec* pieces, int count);
    // Gives the file the mode, closes it (checked) and renames it over the
    // destination, which is checked once more first. False, with *error; the
    // temporary file is gone either way.
    bool Commit(mode_t mode, std::string* error = nullptr);
    // The same with the mode of the file it replaces (through a link, its
    // target's), or, where there is none, the mode a newly made file gets:
    // 0666 less the umask.
    bool Commit(std::string* error = nullptr);

    const std::string& Destination() const { return destination_; }
    const std::string& TemporaryName() const { return temporary_; }

private:
    void Discard();

    std::string destination_;
    std::string temporary_;
    UniqueFd fd_;
    int cleanupSlot_ = -1;  // in the interrupt cleanup's registry
};

// Why the destination cannot be replaced, or an empty text when it can be:
// it is absent, a regular file or a symbolic link.
std::string ReplaceableProblem(const std::string& destination);

// The mode a file made now gets by default: 0666 less the process's umask.
mode_t NewFileMode();

} // namespace platform
