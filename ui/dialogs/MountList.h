#pragma once
// The drive list's entries on a system without drive letters: the mounted
// file systems that can hold files, the one holding the current folder first.

#include <string>
#include <string_view>
#include <vector>

namespace MountList {

// Mount points from the text of /proc/self/mounts, without pseudo file
// systems (proc, sysfs, cgroup, devpts, ...) and without anything mounted
// below /proc, /sys, /dev or /run. Each point once; the one that holds
// currentFolder first, the others sorted by path.
std::vector<std::string> ParseMountPoints(std::string_view mountsText, std::string_view currentFolder);

// The same for this process: reads /proc/self/mounts, keeps only folders,
// and orders by the process's current folder. Falls back to "/" alone.
std::vector<std::string> MountedFileSystems();

} // namespace MountList
