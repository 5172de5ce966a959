#pragma once
// The search of whichever cache was chosen: the Wine prefix's (through its
// registry, as the window has always searched), a Wine cache folder, or a
// Firefox or Chromium cache.

#include "CacheFolder.h"
#include "CacheKind.h"
#include "MAinModule.h"

#include <string>

namespace platform {
class FolderList;
class FileList;
} // namespace platform

// Fills MAinModule's table from the chosen cache and tells the user of any
// trouble. Dir1, File1 and mode serve the Wine caches; kinds are the kinds of
// picture looked for, in every cache.
MAinModule::SearchOutcome SearchCache(const CacheChoice& cache, platform::FolderList& Dir1, platform::FileList& File1,
                                      MAinModule::SearchMode mode = MAinModule::SearchMode::Automatic,
                                      PictureKinds kinds = DefaultPictureKinds);
