#pragma once
// Where Windows paths live on Linux.

#include <string>
#include <string_view>

namespace platform {

// $WINEPREFIX when set (made absolute), else ~/.wine.
std::string WinePrefix();

// Maps a path as the Windows program would see it to a native one:
//  - "C:\dir\file": <prefix>/dosdevices/c:/ then each component matched
//    against what is on disk, exact name first, then case-insensitively;
//    components that do not exist are kept as written;
//  - "\dir\file" (no drive letter): from the root of the file system;
//  - a native path ("/home/...", or relative without backslashes): unchanged.
// Backslashes are separators in Windows paths.
std::string MapWindowsPath(std::string_view path);

} // namespace platform
