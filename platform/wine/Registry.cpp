#include "Registry.h"

#include "WinePaths.h"
#include "WineRegistryFile.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>

namespace platform {
namespace {

RegistryApi* installed = nullptr;

bool IsPredefined(HKEY key) { return key >= HKEY_CLASSES_ROOT && key <= 0x80000006u; }

// The registry file behind a predefined root, or an empty name when Wine
// keeps none for it.
std::string FileOfRoot(HKEY root)
{
    if (root == HKEY_CURRENT_USER)
        return UserRegistryFile();
    if (root == HKEY_LOCAL_MACHINE)
        return WinePrefix() + "/system.reg";
    return {};
}

class WineRegistry final : public RegistryApi {
public:
    std::int32_t RegOpenKeyA(HKEY root, const char* subKey, HKEY* result) override;
    std::int32_t RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* size) override;
    std::int32_t RegCloseKey(HKEY key) override;

private:
    struct OpenKey {
        HKEY root;            // the predefined root that the key lies under
        std::string pathKey;  // KeyPathKey of the path below the root
        WineRegistryKeyValues key;
    };

    // Reads the root's file afresh, keeping the key's values; fails when the
    // file or the key does not exist.
    static std::int32_t Load(HKEY root, const std::string& pathKey, WineRegistryKeyValues& key);
    HKEY NewHandle();

    std::map<HKEY, OpenKey> open_;
    HKEY next_ = 1;
};

std::int32_t WineRegistry::Load(HKEY root, const std::string& pathKey, WineRegistryKeyValues& key)
{
    const std::string fileName = FileOfRoot(root);
    if (fileName.empty())
        return ERROR_FILE_NOT_FOUND;
    int systemError = 0;
    auto file = ReadWineRegistryKey(fileName, pathKey, &systemError);
    if (!file) {
        if (systemError == ENOENT || systemError == ENOTDIR)
            return ERROR_FILE_NOT_FOUND;
        if (systemError == EACCES || systemError == EPERM)
            return ERROR_ACCESS_DENIED;
        return ERROR_BADDB;
    }
    if (!file->exists)
        return ERROR_FILE_NOT_FOUND;
    key = std::move(*file);
    return ERROR_SUCCESS;
}

HKEY WineRegistry::NewHandle()
{
    // Small, increasing numbers: never 0, never a predefined root, and a
    // closed handle is not handed out again soon.
    while (next_ == 0 || next_ >= HKEY_CLASSES_ROOT || open_.contains(next_))
        next_ = next_ >= HKEY_CLASSES_ROOT ? 1 : next_ + 1;
    return next_++;
}

std::int32_t WineRegistry::RegOpenKeyA(HKEY root, const char* subKey, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = 0;
    HKEY base = root;
    std::string pathKey;
    if (!IsPredefined(root)) {
        const auto it = open_.find(root);
        if (it == open_.end())
            return ERROR_INVALID_HANDLE;
        base = it->second.root;
        pathKey = it->second.pathKey;
    }
    const std::string below = KeyPathKey(subKey ? subKey : "");
    if (!below.empty())
        pathKey = pathKey.empty() ? below : pathKey + '\\' + below;

    OpenKey key{base, pathKey, {}};
    if (const std::int32_t status = Load(base, key.pathKey, key.key); status != ERROR_SUCCESS)
        return status;
    const HKEY handle = NewHandle();
    open_.emplace(handle, std::move(key));
    *result = handle;
    return ERROR_SUCCESS;
}

std::int32_t WineRegistry::RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                                            std::uint32_t* type, std::uint8_t* data, std::uint32_t* size)
{
    if ((reserved && *reserved != 0) || (data && !size))
        return ERROR_INVALID_PARAMETER;

    WineRegistryKeyValues root;
    const WineRegistryKeyValues* values = nullptr;
    if (const auto it = open_.find(key); it != open_.end()) {
        values = &it->second.key;
    } else if (IsPredefined(key)) {
        if (const std::int32_t status = Load(key, {}, root); status != ERROR_SUCCESS)
            return status;
        values = &root;
    } else {
        return ERROR_INVALID_HANDLE;
    }

    // A NULL or empty name asks for the default value; the read kept the
    // last definition of each name.
    const auto it = values->values.find(ValueNameKey(valueName ? valueName : ""));
    if (it == values->values.end())
        return ERROR_FILE_NOT_FOUND;
    const WineRegistryValue* const found = &it->second;

    if (found->data.size() > std::numeric_limits<std::uint32_t>::max())
        return ERROR_MORE_DATA;
    const auto needed = static_cast<std::uint32_t>(found->data.size());
    if (type)
        *type = found->type;
    if (!data) {
        // The caller only asks how big the value is.
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (needed > *size) {
        // The buffer stays exactly as it was.
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed > 0)
        std::memcpy(data, found->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

std::int32_t WineRegistry::RegCloseKey(HKEY key)
{
    if (open_.erase(key) == 1)
        return ERROR_SUCCESS;
    // Closing a predefined root is allowed and does nothing, as on Windows.
    return IsPredefined(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace

std::unique_ptr<RegistryApi> MakeWineRegistry() { return std::make_unique<WineRegistry>(); }

RegistryApi& Registry()
{
    if (installed)
        return *installed;
    static const std::unique_ptr<RegistryApi> wine = MakeWineRegistry();
    return *wine;
}

ScopedRegistry::ScopedRegistry(RegistryApi& registry) : previous_(installed) { installed = &registry; }

ScopedRegistry::~ScopedRegistry() { installed = previous_; }

} // namespace platform
