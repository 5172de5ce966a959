#include "Search.h"

#include "FileList.h"
#include "FolderList.h"

namespace cli {

SearchResult RunSearch(platform::FolderList& Dir1, platform::FileList& File1, MAinModule::SearchMode mode)
{
    File1.SetPattern("*.bin");
    const MAinModule::SearchOutcome outcome = MAinModule::FindCachedImages(Dir1, File1, mode);
    return {outcome, MAinModule::ImageCount};
}

} // namespace cli
