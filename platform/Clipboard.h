#pragma once
// The window system's clipboard over Qt's: open, empty, hand over data,
// close. Only the bitmap format is taken. It needs a QGuiApplication; without
// one the clipboard cannot be opened.

#include "DrawingSurface.h"

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t CF_BITMAP = 2;

// False without a QGuiApplication, or while the clipboard is open already.
// The owner window plays no part here.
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
