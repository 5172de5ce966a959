#pragma once
// The window system's services over Qt, installed together for the lifetime
// of one object: the clipboard, the mouse pointer and event delivery. The
// window program's main() and the tests of the windows make one after their
// application object. (The message box needs its parent window and is
// installed on its own: QtMessageBox.)

#include "QtClipboard.h"
#include "QtEventPump.h"
#include "QtMousePointer.h"

namespace platform {

class QtServices {
public:
    QtServices() = default;
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

private:
    QtClipboard clipboard_;
    QtMousePointer pointer_;
    QtEventPump pump_;
    ScopedClipboardService clipboardInstalled_{clipboard_};
    ScopedMousePointerDisplay pointerInstalled_{pointer_};
    ScopedEventPump pumpInstalled_{pump_};
};

} // namespace platform
