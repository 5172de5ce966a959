/*
 * Replaces a file through a hidden temporary file in the same folder. Open checks the destination
 * and creates the temporary file, Write appends to it, and Commit sets its mode, closes it and
 * renames it over the destination. Discard, also run by the destructor and by every failing
 * Commit, closes and unlinks the temporary file, so a replacement that is never committed leaves
 * nothing behind. Each Open starts afresh.
 */
#include "FileReplacement.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

} // namespace

std::string ReplaceableProblem(const std::string& destination)
{
    struct stat st {};
    // A missing destination is no problem, since it will be created; any other lstat error is
    // reported.
    if (::lstat(destination.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : destination + ": " + std::strerror(errno);
    // lstat looks at a link itself, so a symbolic link counts as replaceable, and rename then
    // replaces the link, not its target.
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return {};
    return destination + " is " + KindOf(st.st_mode) + ", not a regular file; it was left as it is";
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard()
{
    // An empty temporary name means nothing is pending, so a Discard after Commit, or a second
    // one, does nothing.
    if (temporary_.empty())
        return;
    fd_.Close();
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool FileReplacement::Open(const std::string& destination, std::string* error)
{
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    // Any earlier pending temporary file is removed before a new one is made.
    Discard();
    destination_ = destination;
    // An embedded NUL would cut the path short at the system calls, so such a name is refused.
    if (destination.empty() || destination.find('\0') != std::string::npos)
        return fail(std::strerror(ENOENT));
    if (std::string problem = ReplaceableProblem(destination); !problem.empty())
        return fail(problem);

    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    if (name.empty())
        return fail(destination + " is a folder, not a regular file; it was left as it is");

    // A hidden name beside the destination, short enough for any file system.
    std::string pattern = folder;
    if (pattern.back() != '/')
        pattern += '/';
    pattern += '.';
    pattern += name.substr(0, 200);
    pattern += ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    fd_ = UniqueFd(fd);
    temporary_ = pattern;
    return true;
}

bool FileReplacement::Write(const void* data, std::size_t size)
{
    // errno holds the cause on every false return, as Write takes no message parameter.
    if (!fd_) {
        errno = EBADF;
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_.get(), bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero-byte write would repeat forever, so it becomes EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileReplacement::Commit(mode_t mode, std::string* error)
{
    const auto fail = [this, error](const std::string& why) {
        if (error)
            *error = why;
        Discard();
        return false;
    };
    if (!fd_ || temporary_.empty())
        return fail(std::strerror(EBADF));
    // Only the permission bits of mode are applied.
    if (::fchmod(fd_.get(), mode & 0777) != 0)
        return fail(std::strerror(errno));
    // Some file systems report a failed write only when the file is closed.
    if (fd_.Close() != 0)
        return fail(std::strerror(errno));
    // The destination may have changed kind since Open.
    if (std::string problem = ReplaceableProblem(destination_); !problem.empty())
        return fail(problem);
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
        return fail(std::strerror(errno));
    // Clearing the name keeps the destructor's Discard from unlinking the file that now sits at
    // the destination.
    temporary_.clear();
    return true;
}

} // namespace platform
