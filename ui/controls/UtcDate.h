#pragma once

#include <cstdint>
#include <string>

namespace ui {

// "2026-12-13 03:45:08 UTC" for microseconds since 1970-01-01 UTC: the same
// for every user, whatever their time zone.
std::string UtcDateText(std::int64_t micros);

} // namespace ui
