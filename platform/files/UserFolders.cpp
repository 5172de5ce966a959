#include "UserFolders.h"

#include <cstdlib>

namespace platform {
namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The XDG rules: a relative path in the variable is to be ignored.
std::string XdgFolder(const char* name, const char* fallback)
{
    const std::string value = Variable(name);
    if (!value.empty() && value.front() == '/')
        return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallback;
}

} // namespace

std::string HomeFolder() { return Variable("HOME"); }
std::string CacheHome() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }
std::string ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

} // namespace platform
