#pragma once
// Finding the disk caches that browsers and Electron applications keep in a
// home folder. Only the places they are known to use are visited, a few
// levels deep each; no link below the starting folders is followed, no
// cache's own entries are listed, and nothing is opened for writing.

#include "CacheKind.h"

#include <cstdint>
#include <string>
#include <vector>

struct FoundCache {
    CacheKind kind = CacheKind::Firefox;
    // "Firefox (<profile name>)", "<Browser> (<profile folder>)", or an
    // Electron application's folder name.
    std::string name;
    // Firefox: the cache2 folder. Chromium: the folder holding the cache's
    // index (Cache/Cache_Data, or Cache in older caches).
    std::string folder;
    // The newest modification time of the folder and of its entries (Firefox)
    // or index-dir (Chromium) folder, microseconds since 1970-01-01 UTC; 0
    // when unknown. Tells the cache in use from those left behind.
    std::int64_t lastUsedMicros = 0;
    // How a Chromium cache keeps its entries (ChromiumStoreOf, the rule that
    // --cache and the search follow too); File for Firefox.
    EntryStore store = EntryStore::File;
};

// The caches of a home folder: Firefox profiles under <cache>/mozilla/firefox,
// Chromium-based browsers' profiles under <cache>/<browser>, Electron
// applications under <config>/<application>, and the same inside snap
// (~/snap/<name>/common/.cache) and flatpak (~/.var/app/<id>/{cache,config})
// homes; also Firefox profiles that profiles.ini places outside its folder
// (they keep cache2 inside). xdgCacheHome and xdgConfigHome are
// $XDG_CACHE_HOME and $XDG_CONFIG_HOME, empty when unset (then home/.cache and
// home/.config). Sorted by kind (Firefox first), then name without regard to
// case, then folder; a folder is listed once.
std::vector<FoundCache> FindBrowserCaches(const std::string& home, const std::string& xdgCacheHome,
                                          const std::string& xdgConfigHome);
