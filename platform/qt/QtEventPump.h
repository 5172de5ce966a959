#pragma once

#include "EventPump.h"

namespace platform {

// Delivers Qt's pending events (QCoreApplication::processEvents); nothing
// without an application object.
class QtEventPump final : public EventPump {
public:
    void DeliverPending() override;
};

} // namespace platform
