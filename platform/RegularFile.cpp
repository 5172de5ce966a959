#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// 0, or the errno value that refuses a file of this kind.
int KindError(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    if (S_ISDIR(mode))
        return EISDIR;
    return EINVAL;
}

} // namespace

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
    // Non-blocking, so that a FIFO cannot hang the open (nor a device wait
    // for a carrier); close-on-exec, so that no child inherits it.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == LinkPolicy::NoFollow)
        flags |= O_NOFOLLOW;
    UniqueFd fd(::open(path.c_str(), flags));
    // A socket, or a device node with no device behind it, cannot be opened
    // at all: not a regular file either.
    if (!fd)
        return fail(errno == ENXIO ? EINVAL : errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    if (const int err = KindError(st.st_mode))
        return fail(err);
    // A regular file never blocks; reads go back to the ordinary mode (the
    // only status flag set was this one).
    if (::fcntl(fd.get(), F_SETFL, 0) != 0)
        return fail(errno);
    if (error)
        *error = 0;
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, LinkPolicy links, const char* mode, int* error)
{
    UniqueFd fd = OpenRegularFile(path, links, error);
    if (!fd)
        return nullptr;
    std::FILE* stream = ::fdopen(fd.get(), mode);
    if (stream == nullptr) {
        if (error)
            *error = errno;
        return nullptr;
    }
    fd.Release();  // the stream closes it
    return stream;
}

} // namespace platform
