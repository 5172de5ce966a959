#include "FileSniff.h"

#include "RegularFile.h"

#include <algorithm>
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

bool ReadStartAt(int dirFd, const char* name, std::size_t maxBytes, std::vector<unsigned char>& start,
                 std::uint64_t& size)
{
    const UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!fd)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    start.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, maxBytes)));
    const ssize_t got = ReadFull(fd.get(), start.data(), start.size());
    if (got < 0)
        return false;
    // A file cut short meanwhile shows what it still holds.
    start.resize(static_cast<std::size_t>(got));
    return true;
}

} // namespace platform
