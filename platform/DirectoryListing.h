#pragma once
// One pass over a folder for the folder list and the file list.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class EntryKind { Folder, File };

// Fills names with the folder's entries of one kind (real folders, or regular
// files; a link is neither, whatever it points to) whose case-folded name
// keep accepts (all when keep is empty), sorted by the folded name, ties by
// the exact name. Returns false, with names empty, when the folder cannot be
// opened or read to its end.
bool ListEntries(const std::string& folder, EntryKind kind,
                 const std::function<bool(std::string_view folded)>& keep, std::vector<std::string>& names);

// The text before its first NUL (all of it when it holds none).
std::string_view UpToNul(std::string_view text);

} // namespace platform
