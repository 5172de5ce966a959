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
