#pragma once

#include <string>
#include <string_view>

namespace platform {

// The separator that joins a folder and a name in full paths. The original
// joined with a backslash; on Linux that is an ordinary file-name character,
// so we join with the native separator.
inline constexpr char PathSeparator = '/';

inline std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string joined(folder);
    joined += PathSeparator;
    joined += name;
    return joined;
}

} // namespace platform
