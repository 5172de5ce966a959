#pragma once

#include "EventPump.h"

namespace platform {

// Delivers Qt's pending events (QCoreApplication::processEvents, without
// user input when asked so); nothing
// without an application object.
class QtEventPump final : public EventPump {
public:
    void DeliverPending(bool withInput) override;
};

} // namespace platform
