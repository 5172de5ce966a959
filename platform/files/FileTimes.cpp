/*
 * Reads a path's own modification time with lstat, in microseconds, optionally only when the path
 * is a folder or a regular file. Both overloads share Stat.
 */
#include "FileTimes.h"

#include <limits>
#include <sys/stat.h>

namespace platform {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;

std::optional<std::int64_t> Stat(const std::string& path, std::optional<EntryKind> kind)
{
    // A NUL inside would name another file once handed on as a C string.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    // lstat describes a link itself, so a link fails both the folder test and the file test.
    if (kind && !(*kind == EntryKind::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
        return std::nullopt;
    const std::int64_t seconds = st.st_mtim.tv_sec;
    // These bounds keep seconds times a million, plus up to 999999 microseconds, within int64.
    // Seconds beyond about 9.2e12 in either direction give no value.
    if (seconds > std::numeric_limits<std::int64_t>::max() / kMicrosPerSecond - 1 ||
        seconds < std::numeric_limits<std::int64_t>::min() / kMicrosPerSecond + 1)
        return std::nullopt;
    // Dividing nanoseconds by 1000 truncates, so 1.9999999 s becomes 1999999 microseconds.
    return seconds * kMicrosPerSecond + st.st_mtim.tv_nsec / 1000;
}

} // namespace

std::optional<std::int64_t> ModificationTimeMicros(const std::string& path) { return Stat(path, std::nullopt); }

std::optional<std::int64_t> ModificationTimeMicros(const std::string& path, EntryKind kind)
{
    return Stat(path, kind);
}

} // namespace platform
