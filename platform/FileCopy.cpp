/*
 * Copies a regular file by streaming it into a uniquely named hidden file in the destination's
 * folder and renaming that over the destination. TemporaryFile ties the temporary name to its
 * descriptor and unlinks the file on every early return until Keep is called after the rename.
 * WriteAll and CopyData retry interrupted calls and leave errno set for the caller's message.
 */
#include "FileCopy.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace platform {
namespace {

// The temporary file until it is renamed into place: removed otherwise.
class TemporaryFile {
public:
    TemporaryFile(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~TemporaryFile()
    {
        if (!kept_) {
            fd_.Close();
            ::unlink(name_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }
    int Close() { return fd_.Close(); }
    void Keep() { kept_ = true; }

private:
    std::string name_;
    UniqueFd fd_;
    bool kept_ = false;
};

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of zero bytes would loop forever, so it is turned into an I/O error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CopyData(int from, int to)
{
    // One 256 KiB buffer on the heap, reused for every read.
    constexpr std::size_t chunkSize = 256 * 1024;
    const auto chunk = std::make_unique<char[]>(chunkSize);
    for (;;) {
        const ssize_t n = ::read(from, chunk.get(), chunkSize);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAll(to, chunk.get(), static_cast<std::size_t>(n)))
            return false;
    }
}

} // namespace

bool FileCopy(const std::string& source, const std::string& destination, std::string* error)
{
    const auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    const auto failErrno = [&](int err) { return fail(std::strerror(err)); };

    if (source.empty() || destination.empty())
        return failErrno(ENOENT);
    // A folder as the destination would make rename fail only after the whole copy, so it is
    // refused first.
    struct stat target {};
    if (::stat(destination.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        return failErrno(EISDIR);

    const std::size_t slash = destination.rfind('/');
    // The folder is the part before the last slash: "a/b" gives "a", "/b" gives "/", and a bare
    // "b" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    if (name.empty())
        return failErrno(EISDIR);

    // Non-blocking, so that a FIFO given as the source cannot hang the open.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in)
        return failErrno(errno);
    struct stat origin {};
    if (::fstat(in.get(), &origin) != 0)
        return failErrno(errno);
    if (S_ISDIR(origin.st_mode))
        return failErrno(EISDIR);
    // Devices, FIFOs and sockets are refused, so the copy reads only a file with a fixed end; only
    // then is the blocking mode restored for reading.
    if (!S_ISREG(origin.st_mode))
        return fail("Not a regular file");
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);

    // A hidden name beside the destination, short enough for any file system.
    std::string pattern = folder;
    if (pattern.back() != '/')
        pattern += '/';
    pattern += '.';
    // At most 200 bytes of the name are kept, so with the dot and the seven-byte suffix the
    // temporary name stays within common 255-byte name limits.
    pattern += name.substr(0, 200);
    pattern += ".XXXXXX";
    // mkostemp replaces the six X characters in place, so pattern then holds the real name; the
    // file is created with mode 0600.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return failErrno(errno);
    TemporaryFile temporary(pattern, fd);

    if (!CopyData(in.get(), temporary.fd()))
        return failErrno(errno);
    // Only the source's permission bits are copied; ownership and times are not.
    if (::fchmod(temporary.fd(), origin.st_mode & 0777) != 0)
        return failErrno(errno);
    // Some file systems report a failed write only when the file is closed.
    if (temporary.Close() != 0)
        return failErrno(errno);
    if (::rename(temporary.name().c_str(), destination.c_str()) != 0)
        return failErrno(errno);
    // Only after the rename is the name left alone; on any earlier failure the destructor unlinks
    // it.
    temporary.Keep();
    return true;
}

} // namespace platform
