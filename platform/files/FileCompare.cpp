/*
 * Compares two regular files byte for byte. Both are opened without following links, sizes are
 * compared first, then the files are read side by side in 64 KiB chunks.
 */
#include "FileCompare.h"

#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace platform {
bool SameContents(const std::string& a, const std::string& b)
{
    const UniqueFd first = OpenRegularFile(a, LinkPolicy::NoFollow);
    const UniqueFd second = OpenRegularFile(b, LinkPolicy::NoFollow);
    if (!first || !second)
        return false;
    struct stat sa {}, sb {};
    // Different sizes give false without reading any data.
    if (::fstat(first.get(), &sa) != 0 || ::fstat(second.get(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;

    constexpr std::size_t chunk = 64 * 1024;
    const auto buffers = std::make_unique<char[]>(2 * chunk);
    char* const x = buffers.get();
    char* const y = x + chunk;
    for (;;) {
        const ssize_t n = ReadFull(first.get(), x, chunk);
        const ssize_t m = ReadFull(second.get(), y, chunk);
        // Unequal chunk lengths mean one file ended before the other, so the files differ.
        if (n < 0 || m < 0 || n != m)
            return false;
        // Both files reached their end together, with every chunk equal.
        if (n == 0)
            return true;
        if (std::memcmp(x, y, static_cast<std::size_t>(n)) != 0)
            return false;
    }
}

} // namespace platform
