#pragma once
// Visiting a folder's entries as the system lists them: no order and no list
// kept, for folders of many thousand files whose order comes from elsewhere
// (a browser's cache, ordered by last use).

#include "DirectoryListing.h"
#include "RegularFile.h"
#include "UniqueFd.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Calls visit(folderFd, name) for each real folder or regular file (as kind
// says; a link is neither) until it returns false. False when the folder
// cannot be opened or read to its end.
bool ForEachEntry(const std::string& folder, EntryKind kind,
                  const std::function<bool(int folderFd, const char* name)>& visit);

// Opens name in the open folder as OpenRegularFileNonBlocking does, never
// following a link: regular files only, close-on-exec, never blocking. The
// size it had when opened goes to *size (when given), so that a reader of
// many files needs no second look at each.
UniqueFd OpenRegularFileAt(int folderFd, const char* name, int* error = nullptr, std::uint64_t* size = nullptr);

// Opens a folder (following links, as a path to it would) for the *At calls
// to find files in by name; an empty descriptor when it cannot be opened.
UniqueFd OpenFolder(const std::string& path);

enum class PathKind { Missing, Folder, RegularFile, Other };

// What is at path; a link is Other under NoFollow and what it points to
// under Follow.
PathKind KindOfPath(const std::string& path, LinkPolicy links);

} // namespace platform
