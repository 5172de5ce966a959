#include "SDregEdit.h"

#include "MessageBox.h"

#include <array>
#include <cstddef>
#include <cstdint>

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

std::string GetRegistryValue(platform::HKEY rootKey, std::string keyPath, std::string valueName)
{
    if (CharacterCount(keyPath) > MaxNameLength || CharacterCount(valueName) > MaxNameLength)
        return {};

    platform::RegistryApi& registry = platform::Registry();
    platform::HKEY handle = 0;
    if (registry.RegOpenKeyA(rootKey, keyPath.c_str(), &handle) != platform::ERROR_SUCCESS) {
        platform::MsgBox("Could not open the key: \\" + keyPath, platform::vbExclamation, "Error");
        return {};
    }
    OpenKey key(registry, handle);

    // The query writes the value and its NUL into the first bytes and leaves
    // the blanks after them; the caller relies on that exact layout.
    std::array<std::uint8_t, BufferSize> buffer;
    buffer.fill(' ');
    std::uint32_t type = platform::REG_SZ;
    std::uint32_t size = BufferSize;
    const std::int32_t queried =
        registry.RegQueryValueExA(key.Handle(), valueName.c_str(), nullptr, &type, buffer.data(), &size);
    key.Close();

    if (queried != platform::ERROR_SUCCESS) {
        platform::MsgBox("Could not read the value of: \\" + keyPath + "\\" + valueName, platform::vbOKOnly,
                         "Error");
        return {};
    }
    // The whole buffer, neither cut at the NUL nor trimmed; type and size are
    // not looked at, so data of another type comes back as its raw bytes.
    return std::string(buffer.begin(), buffer.end());
}

} // namespace SDregEdit
