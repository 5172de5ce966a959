#pragma once
// DoEvents: lets the window system deliver what is pending. A window program
// installs its event loop's pump (the Qt one lives in platform/qt); without
// one there are no window events and DoEvents returns at once.

namespace platform {

// Delivers every pending window event, then returns.
void DoEvents();

// Delivers pending window events but holds back the user's input (keys,
// mouse clicks), which waits until the event loop runs again: a window
// repaints while a long task runs, yet no click can act on data the task is
// changing.
void DoEventsHoldingInput();

class EventPump {
public:
    virtual ~EventPump() = default;
    // withInput false: keyboard and mouse events stay queued.
    virtual void DeliverPending(bool withInput) = 0;
};

// Installs a pump for the lifetime of this object and puts the previous one
// back afterwards.
class ScopedEventPump {
public:
    explicit ScopedEventPump(EventPump& pump);
    ~ScopedEventPump();
    ScopedEventPump(const ScopedEventPump&) = delete;
    ScopedEventPump& operator=(const ScopedEventPump&) = delete;

private:
    EventPump* previous_;
};

} // namespace platform
