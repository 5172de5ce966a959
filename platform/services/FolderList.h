#pragma once
// The hidden folder list (Dir1) of the original toolkit as plain enumeration.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FolderList {
public:
    // Takes the folder as its own, reading the text only up to its first NUL,
    // and lists its immediate sub-folders (real folders only; links are not
    // followed), sorted by name case-insensitively, ties by the exact name.
    // Windows paths are mapped with MapWindowsPath(). A folder that cannot be
    // read lists nothing and reports false from IsReadable().
    void SetPath(std::string_view path);
    // The current folder's full (native) path.
    const std::string& Path() const { return path_; }
    bool IsReadable() const { return readable_; }
    std::int32_t ListCount() const { return static_cast<std::int32_t>(entries_.size()); }
    // Full path of the i-th sub-folder (0-based); empty outside the list.
    const std::string& List(std::int32_t i) const;

private:
    std::string path_;
    bool readable_ = false;
    std::vector<std::string> entries_;
};

} // namespace platform
