/*
 * Locates the Wine prefix's web cache. The registry's "Cache" string is mapped from a Windows path
 * to a native one and joined with Content.IE5, and any failure along the way gives no value.
 */
#include "WineCacheLocation.h"

#include "FolderStream.h"
#include "PathJoin.h"
#include "Registry.h"
#include "SDregEdit.h"
#include "WinePaths.h"

#include <string_view>

bool WinePrefixExists() { return platform::PathExists(platform::UserRegistryFile()); }

std::optional<std::string> WinePrefixCacheFolder()
{
    if (!WinePrefixExists())
        return std::nullopt;
    const SDregEdit::ValueRead read = SDregEdit::ReadRegistryValue(platform::HKEY_CURRENT_USER, ShellFoldersKey, "Cache");
    if (read.failure != SDregEdit::ValueRead::Failure::None || read.type != platform::REG_SZ)
        return std::nullopt;
    std::string_view value(read.buffer);
    // Only the text before the first NUL counts, so a string stored with trailing bytes is used as
    // its plain value.
    value = value.substr(0, value.find('\0'));
    if (value.empty())
        return std::nullopt;
    const std::string folder = platform::JoinPath(platform::MapWindowsPath(value), "Content.IE5");
    if (platform::KindOfPath(folder, platform::LinkPolicy::Follow) != platform::PathKind::Folder)
        return std::nullopt;
    return folder;
}
