/*
 * Turns the kernel's mount table into the drive list's folders. ParseMountPoints reads the first
 * three fields of each line and unescapes the mount point. It drops pseudo file system types and
 * anything under the system trees, removes duplicates and sorts the rest. It then moves the mount
 * that holds the current folder to the front. MountedFileSystems feeds it the process's own table
 * and current folder, then keeps only the points that are folders.
 */
#include "MountList.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace MountList {
namespace {

constexpr std::array<std::string_view, 24> pseudoTypes = {
    "proc",      "sysfs",      "cgroup",     "cgroup2",   "devpts",  "devtmpfs", "mqueue",     "debugfs",
    "tracefs",   "securityfs", "pstore",     "bpf",       "autofs",  "configfs", "fusectl",    "hugetlbfs",
    "binfmt_misc", "rpc_pipefs", "nsfs",     "efivarfs",  "selinuxfs", "ramfs",  "fuse.gvfsd-fuse", "fuse.portal",
};

constexpr std::array<std::string_view, 4> systemTrees = {"/proc", "/sys", "/dev", "/run"};

// True when path is folder itself or lies below it.
bool IsWithin(std::string_view path, std::string_view folder)
{
    // Every absolute path lies below the root, so the general test, which looks for a '/' after
    // the prefix, is not used for it.
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    // The check after the prefix stops "/mnt/usb2" from counting as within "/mnt/usb".
    return path.substr(0, folder.size()) == folder && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The kernel writes blanks, tabs, line feeds and backslashes as \ooo.
std::string Unescape(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded; anything else is copied as
        // it stands. Example: "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const auto octal = field.substr(i + 1, 3);
            if (std::all_of(octal.begin(), octal.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                text += static_cast<char>(((octal[0] - '0') << 6) | ((octal[1] - '0') << 3) | (octal[2] - '0'));
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

} // namespace

std::vector<std::string> ParseMountPoints(std::string_view mountsText, std::string_view currentFolder)
{
    std::vector<std::string> points;
    std::istringstream lines{std::string(mountsText)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        // Lines with fewer than three fields are skipped.
        if (!(fields >> device >> point >> type))
            continue;
        point = Unescape(point);
        if (point.empty() || point.front() != '/')
            continue;
        if (std::find(pseudoTypes.begin(), pseudoTypes.end(), type) != pseudoTypes.end())
            continue;
        if (std::any_of(systemTrees.begin(), systemTrees.end(),
                        [&](std::string_view tree) { return IsWithin(point, tree); }))
            continue;
        // A point mounted more than once keeps a single entry.
        if (std::find(points.begin(), points.end(), point) == points.end())
            points.push_back(point);
    }
    std::sort(points.begin(), points.end());

    // The deepest mount point above the current folder is the one holding it.
    auto holder = points.end();
    // Example: with points "/", "/home" and "/mnt/usb" and current folder "/home/a", both "/" and
    // "/home" hold it and the longer "/home" wins. The rotate then gives "/home", "/", "/mnt/usb",
    // and the rest stay sorted.
    for (auto it = points.begin(); it != points.end(); ++it)
        if (IsWithin(currentFolder, *it) && (holder == points.end() || it->size() > holder->size()))
            holder = it;
    if (holder != points.end())
        std::rotate(points.begin(), holder, std::next(holder));
    return points;
}

std::vector<std::string> MountedFileSystems()
{
    // A file that cannot be read leaves the text empty, which ends in the "/" fallback below.
    std::ifstream file("/proc/self/mounts");
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::error_code error;
    // On error, current is empty, no mount holds it, and the sorted order is kept.
    const std::string current = std::filesystem::current_path(error).string();

    std::vector<std::string> points = ParseMountPoints(text, current);
    // Single files can be mounted too (containers do that with /etc/hosts).
    std::erase_if(points, [](const std::string& point) {
        std::error_code statError;
        // A point that cannot be examined counts as not a folder and is dropped.
        return !std::filesystem::is_directory(point, statError);
    });
    if (points.empty())
        points.push_back("/");
    return points;
}

} // namespace MountList
