/*
 * Gathers the caches this machine holds and picks the one a first search reads. FindMachineCaches
 * puts the Wine prefix's own cache first, then the caches inside the prefix, then those of the
 * home folders. Each part keeps its own order, and nothing is merged or removed when it is found
 * twice. DefaultCache chooses among these by lastUsedMicros.
 */
#include "MachineCaches.h"

#include "CacheFolder.h"
#include "UserFolders.h"
#include "WineCacheLocation.h"
#include "WinePaths.h"
#include "WinePrefixCaches.h"

#include <algorithm>

std::vector<FoundCache> FindUserBrowserCaches()
{
    return FindBrowserCaches(platform::HomeFolder(), platform::CacheHome(), platform::ConfigHome());
}

std::vector<FoundCache> FindBrowserCachesEverywhere()
{
    std::vector<FoundCache> caches = FindWinePrefixBrowserCaches(platform::WinePrefix());
    std::vector<FoundCache> user = FindUserBrowserCaches();
    // Moved, not copied: user is not used again.
    caches.insert(caches.end(), std::make_move_iterator(user.begin()), std::make_move_iterator(user.end()));
    return caches;
}

std::vector<FoundCache> FindMachineCaches()
{
    std::vector<FoundCache> caches;
    // Its last use is left at 0, so any browser cache with a known time is newer.
    if (const auto wine = WinePrefixCacheFolder())
        caches.push_back({CacheKind::Wine, WineCacheName, *wine, 0, EntryStore::File});
    std::vector<FoundCache> browsers = FindBrowserCachesEverywhere();
    caches.insert(caches.end(), std::make_move_iterator(browsers.begin()), std::make_move_iterator(browsers.end()));
    return caches;
}

std::vector<std::string> BrowserCacheRoots()
{
    std::vector<std::string> roots{platform::CacheHome(), platform::ConfigHome()};
    const std::string home = platform::HomeFolder();
    if (!home.empty()) {
        roots.push_back(home + "/.mozilla/firefox");
        roots.push_back(home + "/snap");
        roots.push_back(home + "/.var/app");
    }
    return roots;
}

CacheChoice DefaultCache(const std::vector<FoundCache>& browserCaches, bool winePrefixExists)
{
    // An empty folder stands for the Content.IE5 folder that the prefix's registry names.
    if (winePrefixExists)
        return CacheChoice{CacheKind::Wine, {}, WineCacheName, EntryStore::File};
    const auto newest = std::max_element(browserCaches.begin(), browserCaches.end(),
                                         [](const FoundCache& a, const FoundCache& b) {
                                             return a.lastUsedMicros < b.lastUsedMicros;
                                         });
    // max_element returns the first of equal maxima, so when every time is 0 the first entry wins.
    // An empty list or a Wine entry falls back to the prefix's cache.
    if (newest == browserCaches.end() || newest->kind == CacheKind::Wine)
        return CacheChoice{CacheKind::Wine, {}, WineCacheName, EntryStore::File};
    return CacheChoice{newest->kind, newest->folder, newest->name, newest->store};
}
