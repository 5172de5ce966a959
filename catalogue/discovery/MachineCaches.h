#pragma once
// The web caches of this machine that Glintrove can read: the Wine prefix's,
// then the browsers' of the user's home.

#include "CacheKind.h"
#include "HomeCaches.h"

#include <optional>
#include <string>
#include <vector>

// The menu's and the command line's name of the Wine prefix's cache.
inline constexpr const char* WineCacheName = "Internet Explorer (Wine)";

// The Wine prefix's cache when its registry names a Content.IE5 folder that
// exists, then the Chromium-family caches inside the prefix, then every
// browser cache found under the user's folders.
std::vector<FoundCache> FindMachineCaches();

// The same without the Wine prefix's own cache: what the Cache menu lists
// after it.
std::vector<FoundCache> FindBrowserCachesEverywhere();

// The browser caches of the user's folders ($HOME, $XDG_CACHE_HOME,
// $XDG_CONFIG_HOME).
std::vector<FoundCache> FindUserBrowserCaches();

// The folders the look for browser caches starts from, for telling the user
// where it looked.
std::vector<std::string> BrowserCacheRoots();

// The cache a first search reads: the Wine prefix's when a prefix exists (as
// the window has always searched), else the browser cache used most
// recently, else the Wine prefix's all the same (whose search then says that
// there is none).
CacheChoice DefaultCache(const std::vector<FoundCache>& browserCaches, bool winePrefixExists);
