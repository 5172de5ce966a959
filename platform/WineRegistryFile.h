#pragma once
// Wine's text registry files (user.reg, system.reg) read into keys and values.
// The file is outside input: any text parses or is rejected, never more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WineRegistryValue {
    std::string name;        // UTF-8; empty for the default value (@)
    std::uint32_t type = 0;  // REG_SZ, REG_DWORD, ...
    // What a query hands out: string forms as UTF-8 with one NUL added,
    // dword as 4 bytes little-endian, hex forms as the bytes stored.
    std::string data;
};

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

// Parses a whole file. Gives nullopt for anything that is not a well-formed
// "WINE REGISTRY Version 2" file; *error (when given) then names the line.
std::optional<WineRegistryFile> ParseWineRegistry(std::string_view text, std::string* error = nullptr);

// Bigger files than this are refused rather than read into memory.
inline constexpr std::size_t MaxRegistryFileSize = std::size_t{256} << 20;

// Reads and parses the file. nullopt when it is missing, not a regular file,
// unreadable, too big or malformed; *systemError then holds the errno value
// of the failed system call, or 0 when the text itself was at fault.
std::optional<WineRegistryFile> ReadWineRegistryFile(const std::string& fileName, int* systemError = nullptr,
                                                     std::string* error = nullptr);

} // namespace platform
