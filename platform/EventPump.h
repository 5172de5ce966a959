#pragma once

namespace platform {

// Delivers every pending window event, then returns.
void DoEvents();

} // namespace platform
