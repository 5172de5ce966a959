#include "WinePaths.h"

#include "CaseFold.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {
namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string CurrentFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return buffer.data();
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return "/";
        buffer.resize(buffer.size() * 2);
    }
}

// Joins without doubling a separator that the folder already ends with.
std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    std::string joined = folder;
    if (joined.back() != '/')
        joined += '/';
    joined += name;
    return joined;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path's components below its root as Windows reads them: empty ones
// collapse, "." stays where it is and ".." goes up, never above the root.
std::vector<std::string_view> Components(std::string_view rest)
{
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSeparator(rest[i]))
            ++i;
        const std::size_t start = i;
        while (i < rest.size() && !IsSeparator(rest[i]))
            ++i;
        const std::string_view part = rest.substr(start, i - start);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

// The on-disk name in folder that equals name regardless of case (the first
// in byte order when several do), or an empty string.
std::string FindIgnoringCase(const std::string& folder, std::string_view name)
{
    UniqueDir dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return {};
    const std::string wanted = FoldCase(name);
    std::string best;
    std::string folded;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        folded.clear();
        AppendFolded(candidate, folded);
        if (folded == wanted && (best.empty() || candidate < best))
            best = candidate;
    }
    return best;
}

// Walks the components down from base, taking each as written when it exists
// and otherwise the entry that matches it regardless of case; once one is
// missing the rest are kept as written.
std::string Resolve(std::string base, std::string_view rest)
{
    std::string path = std::move(base);
    bool onDisk = true;
    for (const std::string_view part : Components(rest)) {
        std::string next = Join(path, part);
        if (onDisk) {
            struct stat st {};
            if (::lstat(next.c_str(), &st) != 0) {
                const std::string match = FindIgnoringCase(path, part);
                if (match.empty())
                    onDisk = false;
                else
                    next = Join(path, match);
            }
        }
        path = std::move(next);
    }
    return path;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::string WinePrefix()
{
    std::string prefix;
    if (const char* env = std::getenv("WINEPREFIX"); env && *env) {
        prefix = env;
        if (prefix.front() != '/')
            prefix = Join(CurrentFolder(), prefix);
    } else {
        prefix = Join(HomeFolder(), ".wine");
    }
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    return prefix;
}

std::string UserRegistryFile() { return WinePrefix() + "/user.reg"; }

bool PathExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string MapWindowsPath(std::string_view path)
{
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
        const char letter = static_cast<char>(path[0] | 0x20);
        return Resolve(WinePrefix() + "/dosdevices/" + letter + ':', path.substr(2));
    }
    if (path.empty() || path.front() == '/' || path.find('\\') == std::string_view::npos)
        return std::string(path);
    // No drive letter: from the root of the file system, or from the current
    // folder when the path does not start with a separator.
    return Resolve(path.front() == '\\' ? "/" : "", path);
}

} // namespace platform
