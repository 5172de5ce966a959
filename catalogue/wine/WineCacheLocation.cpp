#include "WineCacheLocation.h"

#include "FolderStream.h"
#include "PathJoin.h"
#include "Registry.h"
#include "WinePaths.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {
const char* const ShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
}

bool WinePrefixExists() { return platform::PathExists(platform::UserRegistryFile()); }

std::optional<std::string> WinePrefixCacheFolder()
{
    if (!WinePrefixExists())
        return std::nullopt;
    platform::RegistryApi& registry = platform::Registry();
    platform::HKEY key = 0;
    if (registry.RegOpenKeyA(platform::HKEY_CURRENT_USER, ShellFoldersKey, &key) != platform::ERROR_SUCCESS)
        return std::nullopt;
    std::array<std::uint8_t, 1024> buffer{};
    std::uint32_t type = 0;
    std::uint32_t size = buffer.size();
    const std::int32_t queried = registry.RegQueryValueExA(key, "Cache", nullptr, &type, buffer.data(), &size);
    registry.RegCloseKey(key);
    if (queried != platform::ERROR_SUCCESS || type != platform::REG_SZ)
        return std::nullopt;
    std::string_view value(reinterpret_cast<const char*>(buffer.data()), std::min<std::size_t>(size, buffer.size()));
    value = value.substr(0, value.find('\0'));
    if (value.empty())
        return std::nullopt;
    const std::string folder = platform::JoinPath(platform::MapWindowsPath(value), "Content.IE5");
    if (platform::KindOfPath(folder, platform::LinkPolicy::Follow) != platform::PathKind::Folder)
        return std::nullopt;
    return folder;
}
