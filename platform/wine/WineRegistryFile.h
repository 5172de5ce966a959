#pragma once
// Wine's text registry files (user.reg, system.reg): a whole file read into
// keys and values, or one key looked up while the file streams past.
// The file is outside input: any text parses or is rejected, never more.

#include "WineRegistryParser.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct WineRegistryKey {
    // UTF-8, relative to the file's root, components joined by single
    // backslashes, no empty components; empty for the root itself.
    std::string path;
    // In file order; a name may occur more than once, and the last counts.
    std::vector<WineRegistryValue> values;
};

struct WineRegistryFile {
    // In file order. A path may occur in more than one section.
    std::vector<WineRegistryKey> keys;
};

// The key path's components joined by single backslashes, empty components
// dropped: a doubled or trailing backslash names the same key.
std::string NormaliseKeyPath(std::string_view path);

// The form in which key paths and value names compare: case-folded, and for
// a key path normalised as above.
std::string KeyPathKey(std::string_view path);
std::string ValueNameKey(std::string_view name);

// Parses a whole text. Gives nullopt for anything that is not a well-formed
// "WINE REGISTRY Version 2" file; *error (when given) then names the line.
std::optional<WineRegistryFile> ParseWineRegistry(std::string_view text, std::string* error = nullptr);
// The same from an input read piece by piece.
std::optional<WineRegistryFile> ParseWineRegistry(WineRegistryInput& input, std::string* error = nullptr);

// What one key holds, gathered from every section of the file.
struct WineRegistryKeyValues {
    // The key has a section, or a key below it has one (Wine writes only
    // keys that hold values or have no sub-keys); the root always exists.
    bool exists = false;
    // By ValueNameKey of the name: the last definition of each name.
    std::unordered_map<std::string, WineRegistryValue> values;
};

// Bigger files than this are refused.
inline constexpr std::size_t MaxRegistryFileSize = std::size_t{256} << 20;

// Reads the file to its end, keeping only what the key at `pathKey` (a
// KeyPathKey) needs, in memory that does not grow with the file. nullopt when
// the file is missing, not a regular file (a link to one is followed),
// unreadable, too big or malformed; *systemError then holds the errno value
// of the failed system call, or 0 when the text itself was at fault.
std::optional<WineRegistryKeyValues> ReadWineRegistryKey(const std::string& fileName, std::string_view pathKey,
                                                         int* systemError = nullptr, std::string* error = nullptr);

// The same over text in memory.
std::optional<WineRegistryKeyValues> FindWineRegistryKey(std::string_view text, std::string_view pathKey,
                                                         std::string* error = nullptr);

} // namespace platform
