#include "EventPump.h"

namespace platform {
namespace {
// The process has one event loop, so one pump.
EventPump* current = nullptr;
} // namespace

void DoEvents()
{
    if (current != nullptr)
        current->DeliverPending(true);
}

void DoEventsHoldingInput()
{
    if (current != nullptr)
        current->DeliverPending(false);
}

ScopedEventPump::ScopedEventPump(EventPump& pump) : previous_(current) { current = &pump; }

ScopedEventPump::~ScopedEventPump() { current = previous_; }

} // namespace platform
