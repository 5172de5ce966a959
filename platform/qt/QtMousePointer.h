#pragma once

#include "MousePointer.h"

namespace platform {

// Shows the hourglass as Qt's override cursor (wait cursor), the default
// pointer as none. Without a QGuiApplication nothing is shown.
class QtMousePointer final : public MousePointerDisplay {
public:
    void Show(int shape) override;
};

} // namespace platform
