/*
 * Lists a folder's sub-folders through ListEntries without a name filter and keeps each as a full
 * path; List reads them by index.
 */
#include "FolderList.h"

#include "DirectoryListing.h"
#include "PathJoin.h"
#include "WinePaths.h"

namespace platform {

void FolderList::SetPath(std::string_view path)
{
    path_ = MapWindowsPath(UpToNul(path));
    std::vector<std::string> names;
    readable_ = ListEntries(path_, EntryKind::Folder, {}, names);
    entries_.clear();
    entries_.reserve(names.size());
    // A path that already ends in the separator gets the name appended directly rather than
    // through JoinPath.
    const bool endsWithSeparator = !path_.empty() && path_.back() == PathSeparator;
    for (const auto& name : names)
        entries_.push_back(endsWithSeparator ? path_ + name : JoinPath(path_, name));
}

const std::string& FolderList::List(std::int32_t i) const
{
    static const std::string none;
    if (i < 0 || static_cast<std::size_t>(i) >= entries_.size())
        return none;
    return entries_[static_cast<std::size_t>(i)];
}

} // namespace platform
