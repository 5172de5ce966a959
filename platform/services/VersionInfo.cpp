/*
 * Returns the build's product name and version numbers, passing its macros through unchanged.
 */
#include "VersionInfo.h"

#include "GlintroveVersion.h"

namespace platform {

std::string ProductName() { return GLINTROVE_PRODUCT_NAME; }
std::int16_t VersionMajor() { return GLINTROVE_VERSION_MAJOR; }
std::int16_t VersionMinor() { return GLINTROVE_VERSION_MINOR; }

} // namespace platform
