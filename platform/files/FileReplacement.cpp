#include "FileReplacement.h"

#include "InterruptCleanup.h"
#include "RegularFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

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

std::string KindProblem(const std::string& destination, const char* kind)
{
    return destination + " is " + kind + ", not a regular file; it was left as it is";
}

// Six characters that make a temporary name unlikely to be taken already.
std::string RandomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the clock, the process and a counter still differ
        // between any two attempts; O_EXCL guards against the rest.
        static std::atomic<unsigned> counter{0};
        auto mix = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<unsigned long long>(::getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(mix);
            mix = (mix >> 8) | (mix << 56);
        }
    }
    std::string suffix;
    for (const unsigned char byte : bytes)
        suffix += letters[byte % (sizeof letters - 1)];
    return suffix;
}

} // namespace

std::string ReplaceableProblem(const std::string& destination)
{
    struct stat st {};
    if (::lstat(destination.c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : destination + ": " + std::strerror(errno);
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return {};
    return KindProblem(destination, KindOf(st.st_mode));
}

mode_t NewFileMode()
{
    // Read from /proc rather than with umask(), which would change it for a
    // moment for every thread.
    mode_t mask = 022;
    if (UniqueFd status = OpenRegularFile("/proc/self/status", LinkPolicy::Follow)) {
        char text[4096];
        const ssize_t n = ::read(status.get(), text, sizeof text - 1);
        if (n > 0) {
            text[n] = '\0';
            if (const char* line = std::strstr(text, "\nUmask:"))
                mask = static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8)) & 0777;
        }
    }
    return 0666 & ~mask;
}

FileReplacement::~FileReplacement() { Discard(); }

void FileReplacement::Discard()
{
    if (temporary_.empty())
        return;
    fd_.Close();
    ::unlink(temporary_.c_str());
    // Only now: a signal before this still finds the name and removes it.
    UnregisterTemporaryFile(std::exchange(cleanupSlot_, -1));
    temporary_.clear();
}

bool FileReplacement::Open(const std::string& destination, std::string* error)
{
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    Discard();
    destination_ = destination;
    if (destination.empty())
        return fail(std::strerror(ENOENT));
    if (destination.find('\0') != std::string::npos)
        return fail(std::strerror(EINVAL));

    const std::size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    if (name.empty())
        return fail(destination + " names a folder, not a file");
    if (std::string problem = ReplaceableProblem(destination); !problem.empty())
        return fail(problem);

    // A hidden name beside the destination, short enough for any file system.
    std::string prefix = folder;
    if (prefix.back() != '/')
        prefix += '/';
    prefix += '.';
    prefix += name.substr(0, 200);
    prefix += '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + RandomSuffix();
        // Known to the interrupt cleanup before the file exists, so that a
        // signal at any moment finds it.
        const int slot = RegisterTemporaryFile(candidate.c_str());
        UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600));
        if (!fd) {
            const int err = errno;
            UnregisterTemporaryFile(slot);
            if (err == EEXIST)
                continue;
            return fail(std::strerror(err));
        }
        fd_ = std::move(fd);
        temporary_ = candidate;
        cleanupSlot_ = slot;
        return true;
    }
    return fail(std::strerror(EEXIST));
}

bool FileReplacement::Write(const void* data, std::size_t size)
{
    iovec piece{const_cast<void*>(data), size};
    return WriteVector(&piece, 1);
}

bool FileReplacement::WriteVector(iovec* pieces, int count)
{
    if (!fd_) {
        errno = EBADF;
        return false;
    }
    while (count > 0) {
        const ssize_t written = ::writev(fd_.get(), pieces, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        // Past the pieces written whole, into the one written in part.
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

bool FileReplacement::Commit(std::string* error)
{
    struct stat st {};
    const mode_t mode = ::stat(destination_.c_str(), &st) == 0 ? st.st_mode & 07777 : NewFileMode();
    return Commit(mode, error);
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
    UnregisterTemporaryFile(std::exchange(cleanupSlot_, -1));
    temporary_.clear();
    return true;
}

} // namespace platform
