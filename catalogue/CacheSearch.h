#pragma once
// The search of whichever cache was chosen: the Wine prefix's (through its
// registry, as the window has always searched), a Wine cache folder, or a
// Firefox or Chromium cache.

#include "CacheKind.h"
#include "MAinModule.h"

#include <optional>
#include <string>

namespace platform {
class FolderList;
class FileList;
} // namespace platform

// Fills MAinModule's table from the chosen cache and tells the user of any
// trouble. Dir1, File1 and mode serve the Wine caches.
MAinModule::SearchOutcome SearchCache(const CacheChoice& cache, platform::FolderList& Dir1, platform::FileList& File1,
                                      MAinModule::SearchMode mode = MAinModule::SearchMode::Automatic);

// The cache a folder named by the user holds: a Firefox cache2 folder, its
// entries folder or the profile folder holding it; a Chromium cache folder
// (Cache_Data, in any of its three formats) or the Cache folder holding it; a Wine Content.IE5 folder or
// the folder holding it. No value, with *why naming the folder and what was
// expected, for anything else.
std::optional<CacheChoice> IdentifyCacheFolder(const std::string& folder, std::string* why = nullptr);
