#pragma once
// What cache a folder holds: the one rule for a folder the user names and
// for the caches found on the machine.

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
// format; an index starting "SQLCache" and a shard sqldb0 for SQLite.
std::optional<EntryStore> ChromiumStoreOf(const std::string& folder);
