#pragma once
// Random access to the bytes of one cache file: an open file for the search,
// memory for tests and fuzzing. The readers of browser caches take their
// input through this, so that a reader never needs more of a file than the
// few ranges it looks at.

#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The size the file had when it was opened: every range is checked
    // against it before it is read.
    virtual std::uint64_t Size() const = 0;
    // Reads exactly n bytes at offset. False when the range does not lie
    // within Size() (overflow included) or the bytes are no longer all there
    // (a file that shrank while a browser wrote it) or a read failed.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const = 0;

    // True when [offset, offset + length) lies within Size(), without overflow.
    bool Holds(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= Size() && length <= Size() - offset;
    }
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

private:
    std::span<const unsigned char> bytes_;
};

// A regular file opened as every input is (non-blocking open, regular files
// only, links not followed unless the user named the file).
class FileByteSource final : public ByteSource {
public:
    // An empty source (IsOpen() false, *error set) when the file cannot be opened.
    FileByteSource(const std::string& path, bool followLinks, int* error = nullptr);
    // Takes over an open regular file (an empty descriptor gives an empty source).
    explicit FileByteSource(platform::UniqueFd fd);
    // The same, of a file whose size was taken when it was opened.
    FileByteSource(platform::UniqueFd fd, std::uint64_t size);
    bool IsOpen() const { return static_cast<bool>(fd_); }
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

private:
    platform::UniqueFd fd_;
    std::uint64_t size_ = 0;
};
