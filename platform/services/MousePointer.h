#pragma once
// The screen's mouse pointer as a state, like the original toolkit's
// Screen.MousePointer: 11 shows the hourglass, 0 the default pointer. It is a
// state, not a stack, so nested long work always ends on the default pointer.
// The state is kept here; a window program installs a display that shows it
// (the Qt one lives in platform/qt). Without one nothing is shown.

namespace platform {

enum MousePointerShape : int {
    vbDefault = 0,
    vbHourglass = 11,
};

void SetMousePointer(int shape);
int MousePointer();

// Shows the pointer's shape on the screen.
class MousePointerDisplay {
public:
    virtual ~MousePointerDisplay() = default;
    virtual void Show(int shape) = 0;
};

// Installs a display for the lifetime of this object and puts the previous
// one back afterwards.
class ScopedMousePointerDisplay {
public:
    explicit ScopedMousePointerDisplay(MousePointerDisplay& display);
    ~ScopedMousePointerDisplay();
    ScopedMousePointerDisplay(const ScopedMousePointerDisplay&) = delete;
    ScopedMousePointerDisplay& operator=(const ScopedMousePointerDisplay&) = delete;

private:
    MousePointerDisplay* previous_;
};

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
