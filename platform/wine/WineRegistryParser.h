#pragma once
// The one parser of Wine's text registry files (user.reg, system.reg). It
// reads its input a buffer at a time and hands each section and value to a
// handler as it meets them, so that what it keeps is up to the handler: a
// whole-file parse keeps everything, a lookup keeps one key.
// The file is outside input: any bytes parse or are rejected, never more.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

struct WineRegistryValue {
    std::string name;        // UTF-8; empty for the default value (@)
    std::uint32_t type = 0;  // REG_SZ, REG_DWORD, ...
    // What a query hands out: string forms as UTF-8 with one NUL added,
    // dword as 4 bytes little-endian, hex forms as the bytes stored.
    std::string data;
};

// Where the bytes come from.
class WineRegistryInput {
public:
    virtual ~WineRegistryInput() = default;
    // Reads up to `capacity` bytes into `buffer`: the number read, 0 at the
    // end, or -1 when reading failed (the input keeps the reason).
    virtual std::ptrdiff_t Read(char* buffer, std::size_t capacity) = 0;
};

// What the parser meets, in file order.
class WineRegistryHandler {
public:
    virtual ~WineRegistryHandler() = default;
    // A section starts. `path` is the key's path (UTF-8, components joined
    // by single backslashes, no empty components, empty for the root), cut
    // at a character boundary to at most KeyPathLimit() bytes when `complete`
    // is false. Returns whether the section's values are wanted: only those
    // are decoded and handed to Value; the others are checked and dropped.
    virtual bool Section(std::string_view path, bool complete) = 0;
    virtual void Value(WineRegistryValue&& value) = 0;
    // The longest key path, in bytes, that the handler needs to see whole.
    virtual std::size_t KeyPathLimit() const { return std::numeric_limits<std::size_t>::max(); }
};

// Parses the input to its end. True for a well-formed "WINE REGISTRY
// Version 2" file. False when it is not, even when the handler has seen all
// it wanted, as a file is used whole or not at all; *error (when given) then
// names the line. Also false when the input fails to read.
bool StreamWineRegistry(WineRegistryInput& input, WineRegistryHandler& handler, std::string* error = nullptr);

// The same over text in memory.
bool StreamWineRegistry(std::string_view text, WineRegistryHandler& handler, std::string* error = nullptr);

} // namespace platform
