#include "ChosenCacheSearch.h"

#include "BrowserCacheSearch.h"

MAinModule::SearchOutcome SearchCache(const CacheChoice& cache, platform::FolderList& Dir1, platform::FileList& File1,
                                      MAinModule::SearchMode mode, PictureKinds kinds)
{
    switch (cache.kind) {
    case CacheKind::Firefox:
    case CacheKind::Chromium:
        return FindBrowserCacheImages(cache.kind, cache.folder, cache.store, kinds);
    case CacheKind::Wine:
        break;
    }
    if (cache.folder.empty())
        return MAinModule::FindCachedImages(Dir1, File1, mode, kinds);
    return MAinModule::FindCachedImagesIn(cache.folder, Dir1, File1, mode, kinds);
}
