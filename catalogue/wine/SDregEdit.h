#pragma once
// Reads one registry value into the fixed 255-byte buffer and hands back the
// whole buffer: the value's bytes, their NUL, then the blanks left over.

#include "Registry.h"

#include <string>

namespace SDregEdit {

inline constexpr int BufferSize = 255;

// Empty string on any failure; the user has then been told in a message box
// (except for a key path or value name over 255 characters).
std::string GetRegistryValue(platform::HKEY rootKey, std::string keyPath, std::string valueName);

} // namespace SDregEdit
