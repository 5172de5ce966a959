#pragma once
// The user's own folders, as the environment names them.

#include <string>

namespace platform {

// $HOME; empty when unset.
std::string HomeFolder();
// $XDG_CACHE_HOME when set to an absolute path, else $HOME/.cache.
std::string CacheHome();
// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config.
std::string ConfigHome();

} // namespace platform
