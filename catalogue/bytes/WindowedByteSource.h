#pragma once
// A ByteSource that reads a file it wraps in windows of some KiB from a little
// before the ranges asked for and keeps the last few windows, so that small ranges lying
// near each other (a blockfile entry, its response record, a small body) cost
// one system call instead of one each. Memory is fixed: windows count times
// window size, whatever the file's size.
//
// A range wider than half a window, or one a window read cannot give (a file
// cut short since it was opened), is read directly from the file, so every
// read succeeds or fails exactly as on the file itself.

#include "ByteSource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class WindowedByteSource final : public ByteSource {
public:
    static constexpr std::size_t kWindows = 2;

    // windowBytes: the size of a window, of which an eighth lies before the range read.
    WindowedByteSource(std::unique_ptr<ByteSource> file, std::size_t windowBytes);
    std::uint64_t Size() const override { return file_->Size(); }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const override;

private:
    struct Window {
        std::uint64_t start = 0;
        std::size_t size = 0;  // 0: holds nothing yet
        std::uint64_t lastUse = 0;
        std::vector<unsigned char> bytes;
    };
    // The window holding [offset, offset + n), read now when none does; null
    // when the window could not be read.
    const Window* WindowFor(std::uint64_t offset, std::size_t n) const;

    std::unique_ptr<ByteSource> file_;
    std::size_t windowBytes_;
    // Filled by reads, which are const for every ByteSource.
    mutable std::array<Window, kWindows> windows_;
    mutable std::uint64_t uses_ = 0;
};
