#include "MousePointer.h"

namespace platform {
namespace {
// The screen's pointer is one for the whole process, as Screen.MousePointer was.
int shapeNow = vbDefault;
MousePointerDisplay* display = nullptr;
} // namespace

void SetMousePointer(int shape)
{
    shapeNow = shape;
    if (display != nullptr)
        display->Show(shape);
}

int MousePointer() { return shapeNow; }

ScopedMousePointerDisplay::ScopedMousePointerDisplay(MousePointerDisplay& installed) : previous_(display)
{
    display = &installed;
}

ScopedMousePointerDisplay::~ScopedMousePointerDisplay() { display = previous_; }

} // namespace platform
