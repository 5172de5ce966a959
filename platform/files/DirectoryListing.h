#pragma once
// One pass over a folder for the folder list and the file list.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class EntryKind { Folder, File };

// A further test of an entry that the name test kept: the open folder's
// descriptor and the entry's name.
using EntryTest = std::function<bool(int folderFd, const char* name)>;

// Fills names with the folder's entries of one kind (real folders, or regular
// files; a link is neither, whatever it points to) whose case-folded name
// keep accepts (all when keep is empty) and that test accepts (all when it is
// empty), sorted by the folded name, ties by the exact name. Returns false,
// with names empty, when the folder cannot be opened or read to its end.
bool ListEntries(const std::string& folder, EntryKind kind,
                 const std::function<bool(std::string_view folded)>& keep, std::vector<std::string>& names,
                 const EntryTest& test = {});

// The text before its first NUL (all of it when it holds none).
std::string_view UpToNul(std::string_view text);

} // namespace platform
