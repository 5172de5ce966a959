#include "FileSniff.h"

#include "UniqueFd.h"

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
    std::size_t got = 0;
    while (got < prefix.size()) {
        const ssize_t n = ::read(fd.get(), head + got, prefix.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return std::memcmp(head, prefix.data(), prefix.size()) == 0;
}

} // namespace platform
