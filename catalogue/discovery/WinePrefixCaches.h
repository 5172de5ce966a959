#pragma once
// The caches that Chromium-based programs run under Wine (Chrome, Edge,
// Electron applications, embedded browsers) keep inside the Wine prefix.

#include "HomeCaches.h"

#include <string>
#include <vector>

// Every folder named Cache_Data or Cache under the prefix's
// drive_c/users/<user>/AppData/Local and AppData/Roaming that holds a Chromium
// cache of any of its three formats, a few levels deep at most, never
// descending into a cache or following a link. Named by the path's vendor
// and application and the profile: "Google Chrome in Wine (Default)",
// "Slack in Wine". Sorted by name, then folder.
std::vector<FoundCache> FindWinePrefixBrowserCaches(const std::string& prefix);

// The name of a cache found at components below AppData/Local or Roaming
// (the last being the cache folder): "<vendor application> in Wine (<profile>)".
std::string WineBrowserCacheName(const std::vector<std::string>& components);
