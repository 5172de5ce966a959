#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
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
    return EINVAL;
}

} // namespace

UniqueFd OpenRegularFileNonBlocking(const std::string& path, LinkPolicy links, int* error, std::uint64_t* size)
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
    if (error)
        *error = 0;
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

UniqueFd OpenRegularFile(const std::string& path, LinkPolicy links, int* error)
{
    UniqueFd fd = OpenRegularFileNonBlocking(path, links, error);
    // A regular file never blocks; reads go back to the ordinary mode (the
    // only status flag set was this one), for callers that hand the
    // descriptor on.
    if (fd && ::fcntl(fd.get(), F_SETFL, 0) != 0) {
        if (error)
            *error = errno;
        return UniqueFd();
    }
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

ssize_t ReadSome(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

ssize_t ReadFull(int fd, void* buffer, std::size_t size)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ReadSome(fd, bytes + got, size - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

ssize_t ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const std::uint64_t at = offset + got;
        if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            errno = EOVERFLOW;
            return -1;
        }
        const ssize_t n = ::pread(fd, bytes + got, size - got, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool FileSizeOf(int fd, std::uint64_t& size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_size < 0) {
        errno = EOVERFLOW;
        return false;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool ReadRegularFile(const std::string& path, LinkPolicy links, std::uint64_t maxBytes,
                     std::vector<unsigned char>& bytes, int* error)
{
    const auto fail = [error](int err) {
        if (error)
            *error = err;
        return false;
    };
    int err = 0;
    const UniqueFd fd = OpenRegularFile(path, links, &err);
    if (!fd)
        return fail(err);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return fail(EFBIG);

    // Room for one byte past the size measured, which shows whether the file
    // has grown since; it may grow up to the limit and one byte past it.
    const std::uint64_t limit = maxBytes + 1;
    bytes.assign(static_cast<std::size_t>(st.st_size) + 1, 0);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= limit)
                return fail(EFBIG);
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() * 2, limit)));
        }
        const ssize_t got = ReadSome(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return fail(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    if (error)
        *error = 0;
    return true;
}

} // namespace platform
