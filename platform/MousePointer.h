#pragma once
// The screen's mouse pointer as a state, like the original toolkit's
// Screen.MousePointer: 11 shows the hourglass, 0 the default pointer. It is a
// state, not a stack, so nested long work always ends on the default pointer.

namespace platform {

enum MousePointerShape : int {
    vbDefault = 0,
    vbHourglass = 11,
};

void SetMousePointer(int shape);
int MousePointer();

// The hourglass for the lifetime of this object, the default pointer after
// it however the scope is left.
class ScopedHourglass {
public:
    ScopedHourglass() { SetMousePointer(vbHourglass); }
    ~ScopedHourglass() { SetMousePointer(vbDefault); }
    ScopedHourglass(const ScopedHourglass&) = delete;
    ScopedHourglass& operator=(const ScopedHourglass&) = delete;
};

} // namespace platform
