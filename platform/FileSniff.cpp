#include "FileSniff.h"

#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

bool StartsWithBytes(const std::string& path, std::string_view prefix)
{
    char head[64];
    if (prefix.size() > sizeof head)
        return false;
    const UniqueFd fd = OpenRegularFile(path, LinkPolicy::NoFollow);
    if (!fd)
        return false;
    std::size_t got = 0;
    while (got < prefix.size()) {
        const ssize_t n = ::read(fd.get(), head + got, prefix.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return std::memcmp(head, prefix.data(), prefix.size()) == 0;
}

} // namespace platform
