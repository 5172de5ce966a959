/*
 * Reads an entry file's edges once at construction and serves later reads from them where it can.
 */
#include "BufferedEntryFile.h"

#include <cstring>

BufferedEntryFile::BufferedEntryFile(platform::UniqueFd fd) : file_(std::move(fd)) { ReadEdges(); }

BufferedEntryFile::BufferedEntryFile(platform::UniqueFd fd, std::uint64_t size) : file_(std::move(fd), size)
{
    ReadEdges();
}

void BufferedEntryFile::ReadEdges()
{
    const std::uint64_t size = file_.Size();
    if (!file_.IsOpen() || size == 0)
        return;
    if (size <= BufferBytes) {
        if (file_.ReadAt(0, bytes_.data(), static_cast<std::size_t>(size)))
            headBytes_ = static_cast<std::size_t>(size);
        return;
    }
    constexpr std::size_t half = BufferBytes / 2;
    if (file_.ReadAt(0, bytes_.data(), half))
        headBytes_ = half;
    // The tail is stored right after whatever head was read; for a 100000-byte file, it holds the
    // bytes from 91808 on.
    if (file_.ReadAt(size - half, bytes_.data() + headBytes_, half)) {
        tailBytes_ = half;
        tailStart_ = size - half;
    }
}

bool BufferedEntryFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    if (!IsOpen() || !Holds(offset, n))
        return false;
    if (n == 0)
        return true;
    if (offset + n <= headBytes_) {
        std::memcpy(buffer, bytes_.data() + offset, n);
        return true;
    }
    if (tailBytes_ != 0 && offset >= tailStart_) {
        std::memcpy(buffer, bytes_.data() + headBytes_ + (offset - tailStart_), n);
        return true;
    }
    // A range that crosses the end of the head or lies between head and tail, such as 500 bytes
    // from 8000, is read from the file.
    return file_.ReadAt(offset, buffer, n);
}
