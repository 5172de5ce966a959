#pragma once

#include "Clipboard.h"

namespace platform {

// The clipboard service over QClipboard. It is available while a
// QGuiApplication exists.
class QtClipboard final : public ClipboardService {
public:
    bool Available() override;
    void Clear() override;
    void SetPicture(std::int32_t width, std::int32_t height, const std::uint32_t* pixels) override;
};

} // namespace platform
