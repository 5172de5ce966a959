#pragma once
// The window system's clipboard: open, empty, hand over data, close. Only
// the bitmap format is taken. The clipboard itself is a service that a window
// program installs (the Qt one lives in platform/qt); without one the
// clipboard cannot be opened.

#include "DrawingSurface.h"

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t CF_BITMAP = 2;

// The clipboard of the window system.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // False when there is no clipboard to open now.
    virtual bool Available() = 0;
    virtual void Clear() = 0;
    // Puts a copy of a picture on the clipboard: width x height pixels, rows
    // top-down, each pixel a 0xFFRRGGBB word.
    virtual void SetPicture(std::int32_t width, std::int32_t height, const std::uint32_t* pixels) = 0;
};

// Installs a clipboard for the lifetime of this object and puts the previous
// one back afterwards.
class ScopedClipboardService {
public:
    explicit ScopedClipboardService(ClipboardService& service);
    ~ScopedClipboardService();
    ScopedClipboardService(const ScopedClipboardService&) = delete;
    ScopedClipboardService& operator=(const ScopedClipboardService&) = delete;

private:
    ClipboardService* previous_;
};

// False without a clipboard service or one that is not available, or while
// the clipboard is open already. The owner window plays no part here.
bool OpenClipboard(HWND owner);
// Clears the clipboard; false unless it is open.
bool EmptyClipboard();
// CF_BITMAP with a bitmap of the drawing surface: the clipboard takes a copy
// of its pixels and the bitmap itself is deleted, as the clipboard owns it
// from now on. Gives the handle on success. Gives 0 and leaves the bitmap
// with the caller when the clipboard is not open, the format is another, the
// handle is not a bitmap, or the bitmap is still selected into a device
// context.
HANDLE SetClipboardData(std::uint32_t format, HANDLE data);
// False unless it is open.
bool CloseClipboard();

} // namespace platform
