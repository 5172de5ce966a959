#pragma once
// Owning wrappers for POSIX file descriptors and directory streams.

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            UniqueFd old(std::exchange(fd_, std::exchange(other.fd_, -1)));
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes now and reports the result: a write error can first show here.
    int Close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }
    // Gives the descriptor up to a new owner (a stdio stream, say).
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

} // namespace platform
