#pragma once
// The hidden file list (File1) of the original toolkit as plain enumeration.

#include "DirectoryListing.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileList {
public:
    explicit FileList(std::string pattern = "*.*") : pattern_(std::move(pattern)) {}

    // The name pattern ('*' and '?'), matched regardless of case.
    void SetPattern(std::string pattern);
    const std::string& Pattern() const { return pattern_; }

    // Lists only files whose first bytes are exactly these (none: no such
    // test); each file is looked at as FileSniff's StartsWithBytesAt does.
    void SetLeadingBytes(std::string bytes) { leadingBytes_ = std::move(bytes); }
    // Lists only files that test accepts (given the folder's descriptor and
    // the name), in place of the leading bytes.
    void SetEntryTest(EntryTest test) { entryTest_ = std::move(test); }

    // Takes the folder as its own (up to its first NUL; Windows paths mapped)
    // and lists the names of its regular files that match the pattern, sorted
    // by name case-insensitively, ties by the exact name. Links are not
    // followed. A folder that cannot be read lists nothing.
    void SetPath(std::string_view path);
    const std::string& Path() const { return path_; }
    bool IsReadable() const { return readable_; }
    std::int32_t ListCount() const { return static_cast<std::int32_t>(names_.size()); }
    // Bare name of the j-th file (0-based); empty outside the list.
    const std::string& List(std::int32_t j) const;

private:
    std::string pattern_;
    std::string leadingBytes_;
    EntryTest entryTest_;
    std::string path_;
    bool readable_ = false;
    std::vector<std::string> names_;
};

} // namespace platform
