#pragma once
// The program's version information, taken from the build.

#include <cstdint>
#include <string>

namespace platform {

std::string ProductName();     // file description: "Glintrove"
std::int16_t VersionMajor();   // 0
std::int16_t VersionMinor();   // 2

} // namespace platform
