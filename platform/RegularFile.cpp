#include "RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// 0, or the errno value that refuses a file of this kind.
int KindError(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    if (S_ISDIR(mode))
        return EISDIR;
    if (S_ISLNK(mode))
        return ELOOP;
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
    const int noFollow = links == LinkPolicy::NoFollow ? O_NOFOLLOW : 0;

    // Look before opening: an O_PATH descriptor reads nothing and wakes no
    // driver, so a device node (a tape that rewinds on close, a watchdog that
    // arms on open) is refused without ever being opened. Under NoFollow a
    // link gives a descriptor of the link itself, which is refused here.
    UniqueFd handle(::open(path.c_str(), O_PATH | O_CLOEXEC | noFollow));
    if (!handle)
        return fail(errno);
    struct stat seen {};
    if (::fstat(handle.get(), &seen) != 0)
        return fail(errno);
    if (const int err = KindError(seen.st_mode))
        return fail(err);

    // Open for reading the very file that was looked at, through /proc; where
    // /proc is missing, by its path again, then check that nothing was
    // swapped in between. Non-blocking, so that a FIFO swapped in cannot hang
    // the open.
    const int readFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    char viaProc[48];
    std::snprintf(viaProc, sizeof viaProc, "/proc/self/fd/%d", handle.get());
    UniqueFd fd(::open(viaProc, readFlags));
    if (!fd && errno == ENOENT)
        fd = UniqueFd(::open(path.c_str(), readFlags | noFollow));
    if (!fd)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    if (const int err = KindError(st.st_mode))
        return fail(err);
    if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
        return fail(EAGAIN);
    // Regular files never block; reads go back to the ordinary mode.
    const int mode = ::fcntl(fd.get(), F_GETFL);
    if (mode < 0 || ::fcntl(fd.get(), F_SETFL, mode & ~O_NONBLOCK) != 0)
        return fail(errno);
    if (error)
        *error = 0;
    return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, LinkPolicy links, const char* mode, int* error)
{
    const UniqueFd fd = OpenRegularFile(path, links, error);
    if (!fd)
        return nullptr;
    // A descriptor of its own goes straight to the stream, which closes it.
    const int own = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = own < 0 ? nullptr : ::fdopen(own, mode);
    if (stream == nullptr) {
        if (error)
            *error = errno;
        if (own >= 0)
            ::close(own);
    }
    return stream;
}

} // namespace platform
