#include "Search.h"

#include "FileList.h"
#include "FolderList.h"
#include "MAinModule.h"

namespace cli {

void CountingMessageBox::Show(const std::string& prompt, int style, const std::string& title)
{
    ++byTitle_[title];
    forwardTo_.Show(prompt, style, title);
}

int CountingMessageBox::Count(const std::string& title) const
{
    const auto found = byTitle_.find(title);
    return found == byTitle_.end() ? 0 : found->second;
}

std::int16_t RunSearch(platform::FolderList& Dir1, platform::FileList& File1, MAinModule::SearchMode mode)
{
    File1.SetPattern("*.bin");
    MAinModule::FindCachedImages(Dir1, File1, mode);
    return MAinModule::ImageCount;
}

int ExitStatus(const CountingMessageBox& boxes) { return boxes.ErrorShown() ? 1 : 0; }

} // namespace cli
