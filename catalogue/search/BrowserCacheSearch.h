#pragma once
// The search of a Firefox or Chromium cache: every entry that holds a picture
// of the kinds asked for goes into the image table, most recently used first.

#include "CacheKind.h"
#include "MAinModule.h"
#include "PictureKind.h"

#include <cstdint>
#include <string>

// The folder whose files are the cache's entries: cache2/entries for
// Firefox, the cache folder itself for Chromium.
std::string EntriesFolder(CacheKind kind, const std::string& cacheFolder);

// Reads every entry of the cache and records the pictures in slots 1 to
// 500, the most recently used first (ties by file name or id); when there
// are more, the newest 500. The cache is only read. Shows the hourglass
// while it runs; tells the user when the cache cannot be read, when more
// pictures were found than the table holds, and, in one warning, what part
// of the cache it could not read (CacheSkips). Returns how it ended.
MAinModule::SearchOutcome FindBrowserCacheImages(CacheKind kind, const std::string& cacheFolder,
                                                 EntryStore store = EntryStore::File,
                                                 PictureKinds kinds = DefaultPictureKinds);

// The information text for a search that found more pictures than the table holds.
std::string NewestListedText(std::int64_t found);
