/*
 * Serves small reads from a few cached windows of the wrapped file and sends everything else
 * straight to it. ReadAt checks the range and keeps only ranges of at most half a window for
 * WindowFor. WindowFor looks for a window that already covers the range, else refills the least
 * recently used one. uses_ is a counter that marks each window's last use.
 */
#include "WindowedByteSource.h"

#include <algorithm>
#include <cstring>

WindowedByteSource::WindowedByteSource(std::unique_ptr<ByteSource> file, std::size_t windowBytes)
    : file_(std::move(file)), windowBytes_(windowBytes)
{
}

const WindowedByteSource::Window* WindowedByteSource::WindowFor(std::uint64_t offset, std::size_t n) const
{
    ++uses_;
    for (Window& window : windows_) {
        // Holds has already been checked, so offset + n cannot overflow here.
        if (window.size != 0 && offset >= window.start && offset + n <= window.start + window.size) {
            window.lastUse = uses_;
            return &window;
        }
    }
    // Mostly ahead of the range, as reads tend to go forward, but with a
    // little before it: what is read together may lie on either side.
    const std::uint64_t size = Size();
    const std::uint64_t span = std::min<std::uint64_t>(windowBytes_, size);
    const std::uint64_t behind = windowBytes_ / 8;
    // Example with a 65536-byte window in a 1,000,000-byte file: offset 100,000 starts the window
    // at 91,808 (8192 behind). Offset 990,000 is pulled back to 934,464, so the window ends at the
    // file's end.
    const std::uint64_t start = std::min(offset > behind ? offset - behind : 0, size - span);

    Window& oldest = *std::min_element(windows_.begin(), windows_.end(),
                                       [](const Window& a, const Window& b) { return a.lastUse < b.lastUse; });
    oldest.bytes.resize(windowBytes_);
    // The window is marked empty before the read, so a failed read never leaves stale bytes that
    // claim the new range.
    oldest.size = 0;
    if (!file_->ReadAt(start, oldest.bytes.data(), static_cast<std::size_t>(span)))
        return nullptr;
    oldest.start = start;
    oldest.size = static_cast<std::size_t>(span);
    oldest.lastUse = uses_;
    return &oldest;
}

bool WindowedByteSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const
{
    if (!Holds(offset, n))
        return false;
    if (n == 0)
        return true;
    // At most half a window fits even with the eighth that lies behind the range. If the file is
    // smaller than a window, the window covers the whole file.
    if (n <= windowBytes_ / 2) {
        if (const Window* window = WindowFor(offset, n)) {
            std::memcpy(buffer, window->bytes.data() + (offset - window->start), n);
            return true;
        }
    }
    return file_->ReadAt(offset, buffer, n);
}
