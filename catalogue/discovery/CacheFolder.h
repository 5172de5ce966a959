#pragma once
// What cache a folder holds: the one rule for "this folder is a Chromium
// cache", and in which of its three formats, used alike by the look over the
// machine (caches, the Cache menu), by folders the user names (--cache, Other
// cache folder...) and by the search.

#include "CacheKind.h"

#include <optional>
#include <string>

// The cache a folder named by the user holds: a Firefox cache2 folder, its
// entries folder or the profile folder holding it; a Chromium cache folder
// (Cache_Data, in any of its three formats) or the Cache folder holding it; a Wine Content.IE5 folder or
// the folder holding it. No value, with *why naming the folder and what was
// expected, for anything else.
std::optional<CacheChoice> IdentifyCacheFolder(const std::string& folder, std::string* why = nullptr);

// How the Chromium cache in folder keeps its entries, or no value when the
// folder holds none: an index file and either index-dir or an entry file
// (<hash>_0) for the Simple Cache; an index and data_1 for the blockfile
// format; an index starting "SQLCache" and a shard sqldb0 for SQLite. Links
// are not followed. The listing, the costly test, is made only when nothing
// else told.
std::optional<EntryStore> ChromiumStoreOf(const std::string& folder);
