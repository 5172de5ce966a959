#pragma once
// Where Windows paths live on Linux.

#include <string>
#include <string_view>

namespace platform {

// $WINEPREFIX when set (made absolute), else ~/.wine.
std::string WinePrefix();

// The registry file of the prefix's user (HKEY_CURRENT_USER): user.reg.
std::string UserRegistryFile();

// False when nothing at all is at the path (ENOENT), as for a prefix that
// was never made; true for anything else, a file that cannot be read included.
bool PathExists(const std::string& path);

// Maps a path as the Windows program would see it to a native one:
//  - "C:\dir\file": <prefix>/dosdevices/c:/ then each component matched
//    against what is on disk, exact name first, then case-insensitively;
//    components that do not exist are kept as written;
//  - "\dir\file" (no drive letter): from the root of the file system;
//  - a native path ("/home/...", or relative without backslashes): unchanged.
// Backslashes are separators in Windows paths.
std::string MapWindowsPath(std::string_view path);

} // namespace platform
