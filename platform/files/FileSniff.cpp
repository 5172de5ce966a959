#include "FileSniff.h"

#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool StartsWithBytesAt(int dirFd, const char* name, std::string_view prefix)
{
    char head[64];
    if (prefix.size() > sizeof head)
        return false;
    // Relative to the folder's descriptor: no path to resolve again for each
    // of thousands of files. O_NONBLOCK is harmless on a regular file and
    // keeps anything else from blocking the open.
    const UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(prefix.size()))
        return false;
    if (ReadFull(fd.get(), head, prefix.size()) != static_cast<ssize_t>(prefix.size()))
        return false;
    return std::memcmp(head, prefix.data(), prefix.size()) == 0;
}

} // namespace platform
