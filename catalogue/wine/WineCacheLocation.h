#pragma once
// Where the Wine prefix's web cache is, read from its registry without a
// word to the user: for listing the caches of the machine, where a missing
// prefix is no error.

#include <optional>
#include <string>

// The native path of the Content.IE5 folder under the cache root that the
// prefix's registry names, when that folder exists.
std::optional<std::string> WinePrefixCacheFolder();

// True when the Wine prefix the program reads has a user registry.
bool WinePrefixExists();

// Where a Windows profile's registry names its web cache folder: the value
// "Cache" of this key under HKEY_CURRENT_USER.
inline constexpr char ShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
