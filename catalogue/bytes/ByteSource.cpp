/*
 * Gives random access to a file's bytes or to a span in memory, and checks every range against the
 * size that was fixed when the source was made. Each file constructor leaves an empty source with
 * size 0 when the file cannot be opened or sized, so ReadAt then refuses every range.
 */
#include "ByteSource.h"

#include "RegularFile.h"

#include <cerrno>
#include <cstring>

bool MemoryByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    if (!Holds(offset, n))
        return false;
    // A zero-length read that Holds accepts, even at offset Size() or with a null buffer, succeeds
    // without reaching memcpy.
    if (n != 0)
        std::memcpy(buffer, bytes_.data() + offset, n);
    return true;
}

FileByteSource::FileByteSource(const std::string& path, bool followLinks, int* error)
{
    int err = 0;
    platform::UniqueFd fd = platform::OpenRegularFileNonBlocking(
        path, followLinks ? platform::LinkPolicy::Follow : platform::LinkPolicy::NoFollow, &err);
    std::uint64_t size = 0;
    // A file that opens but cannot be sized is closed again here, and errno becomes the reported
    // error.
    if (fd && !platform::FileSizeOf(fd.get(), size)) {
        err = errno;
        fd = platform::UniqueFd();
    }
    if (error)
        *error = err;
    if (!fd)
        return;
    fd_ = std::move(fd);
    size_ = size;
}

FileByteSource::FileByteSource(platform::UniqueFd fd)
{
    std::uint64_t size = 0;
    if (!fd || !platform::FileSizeOf(fd.get(), size))
        return;
    fd_ = std::move(fd);
    size_ = size;
}

// Without a descriptor the size is forced to 0, so Size() never promises bytes that cannot be
// read.
FileByteSource::FileByteSource(platform::UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(fd_ ? size : 0) {}

bool FileByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    if (!fd_ || !Holds(offset, n))
        return false;
    // A short read, as from a file that shrank since it was sized, counts as failure just like an
    // error.
    return platform::ReadAt(fd_.get(), buffer, n, offset) == static_cast<ssize_t>(n);
}
