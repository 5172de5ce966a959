#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

UniqueFd OpenRegularFile(const std::string& path, LinkPolicy links, int* error)
{
    const auto fail = [error](int err) {
        if (error)
            *error = err;
        return UniqueFd();
    };
    if (path.empty())
        return fail(ENOENT);
    // A NUL inside would name another file once handed on as a C string.
    if (path.find('\0') != std::string::npos)
        return fail(EINVAL);

    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == LinkPolicy::NoFollow)
        flags |= O_NOFOLLOW;
    UniqueFd fd(::open(path.c_str(), flags));
    if (!fd)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    if (S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    // Regular files never block; reads go back to the ordinary mode.
    const int mode = ::fcntl(fd.get(), F_GETFL);
    if (mode < 0 || ::fcntl(fd.get(), F_SETFL, mode & ~O_NONBLOCK) != 0)
        return fail(errno);
    if (error)
        *error = 0;
    return fd;
}

} // namespace platform
