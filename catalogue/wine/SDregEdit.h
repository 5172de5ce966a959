#pragma once
// Reads one registry value into the fixed 255-byte buffer and hands back the
// whole buffer: the value's bytes, their NUL, then the blanks left over.

#include "Registry.h"

#include <cstdint>
#include <string>

namespace SDregEdit {

inline constexpr int BufferSize = 255;

// One read of a value, telling no one: the whole buffer as GetRegistryValue
// returns it and the value's type, or why there is none. The search and the
// look for the Wine prefix's cache both read the cache's place through it.
struct ValueRead {
    enum class Failure : std::uint8_t { None, NameTooLong, KeyNotOpened, ValueNotRead };
    Failure failure = Failure::None;
    std::string buffer;  // BufferSize bytes when failure is None
    std::uint32_t type = 0;
};
ValueRead ReadRegistryValue(platform::HKEY rootKey, const std::string& keyPath, const std::string& valueName);

// Empty string on any failure; the user has then been told in a message box
// (except for a key path or value name over 255 characters).
std::string GetRegistryValue(platform::HKEY rootKey, std::string keyPath, std::string valueName);

} // namespace SDregEdit
