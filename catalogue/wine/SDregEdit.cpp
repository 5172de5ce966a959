#include "SDregEdit.h"

#include "MessageBox.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace SDregEdit {
namespace {

inline constexpr std::size_t MaxNameLength = 255;

// Strings arrive in UTF-8, and the limit is in characters: count every byte
// that does not continue a multi-byte sequence.
std::size_t CharacterCount(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u)
            ++count;
    return count;
}

// Closes the key on every path; Close() lets the reader close it before it
// tells the user about a failed query, as the key is of no further use then.
class OpenKey {
public:
    OpenKey(platform::RegistryApi& registry, platform::HKEY handle) : registry_(registry), handle_(handle) {}
    ~OpenKey() { Close(); }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    platform::HKEY Handle() const { return handle_; }
    void Close()
    {
        if (open_) {
            open_ = false;
            registry_.RegCloseKey(handle_);
        }
    }

private:
    platform::RegistryApi& registry_;
    platform::HKEY handle_;
    bool open_ = true;
};

} // namespace

ValueRead ReadRegistryValue(platform::HKEY rootKey, const std::string& keyPath, const std::string& valueName)
{
    ValueRead read;
    if (CharacterCount(keyPath) > MaxNameLength || CharacterCount(valueName) > MaxNameLength) {
        read.failure = ValueRead::Failure::NameTooLong;
        return read;
    }
    platform::RegistryApi& registry = platform::Registry();
    platform::HKEY handle = 0;
    if (registry.RegOpenKeyA(rootKey, keyPath.c_str(), &handle) != platform::ERROR_SUCCESS) {
        read.failure = ValueRead::Failure::KeyNotOpened;
        return read;
    }
    OpenKey key(registry, handle);

    // The query writes the value and its NUL into the first bytes and leaves
    // the blanks after them; the caller relies on that exact layout.
    std::array<std::uint8_t, BufferSize> buffer;
    buffer.fill(' ');
    read.type = platform::REG_SZ;
    std::uint32_t size = BufferSize;
    if (registry.RegQueryValueExA(key.Handle(), valueName.c_str(), nullptr, &read.type, buffer.data(), &size) !=
        platform::ERROR_SUCCESS) {
        read.failure = ValueRead::Failure::ValueNotRead;
        return read;
    }
    // The whole buffer, neither cut at the NUL nor trimmed.
    read.buffer.assign(buffer.begin(), buffer.end());
    return read;
}

std::string GetRegistryValue(platform::HKEY rootKey, std::string keyPath, std::string valueName)
{
    // The key is closed before the user is told of a failed query, as it is
    // of no further use then; type and size are not looked at, so data of
    // another type comes back as its raw bytes.
    ValueRead read = ReadRegistryValue(rootKey, keyPath, valueName);
    switch (read.failure) {
    case ValueRead::Failure::None:
        return std::move(read.buffer);
    case ValueRead::Failure::NameTooLong:
        break;
    case ValueRead::Failure::KeyNotOpened:
        platform::MsgBox("Could not open the key: \\" + keyPath, platform::vbExclamation, "Error");
        break;
    case ValueRead::Failure::ValueNotRead:
        platform::MsgBox("Could not read the value of: \\" + keyPath + "\\" + valueName, platform::vbOKOnly,
                         "Error");
        break;
    }
    return {};
}

} // namespace SDregEdit
