#include "UtcDate.h"

#include <cstdio>
#include <ctime>

namespace ui {

std::string UtcDateText(std::int64_t micros)
{
    // Floor division, so that a time before 1970 still names its own second.
    std::int64_t seconds = micros / 1000000;
    if (micros % 1000000 < 0)
        --seconds;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (gmtime_r(&time, &parts) == nullptr)
        return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

} // namespace ui
