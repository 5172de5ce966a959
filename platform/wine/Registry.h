#pragma once
// The three registry calls the catalogue needs, with the Windows contract:
// 0 is success, anything else an error number. On Linux HKEY_CURRENT_USER is
// the Wine prefix's user.reg, read afresh at every open.

#include "RegistryValueTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using HKEY = std::uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::int32_t ERROR_MORE_DATA = 234;
inline constexpr std::int32_t ERROR_BADDB = 1009;  // the registry file is malformed or unusable

// The registry as a replaceable service, so that tests can count the calls.
class RegistryApi {
public:
    virtual ~RegistryApi() = default;
    // Opens an existing key; writes the new handle into *result on success.
    virtual std::int32_t RegOpenKeyA(HKEY root, const char* subKey, HKEY* result) = 0;
    // Writes the value's bytes (a string value: its UTF-8 text and one NUL)
    // into the first bytes of data and leaves the rest untouched; fails with
    // ERROR_MORE_DATA when they do not fit into *size bytes. On success *type
    // and *size receive the value's type and the number of bytes written.
    virtual std::int32_t RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                                          std::uint32_t* type, std::uint8_t* data,
                                          std::uint32_t* size) = 0;
    virtual std::int32_t RegCloseKey(HKEY key) = 0;
};

// The registry of the Wine prefix (see WinePrefix()).
std::unique_ptr<RegistryApi> MakeWineRegistry();

// The registry that the catalogue uses: the Wine registry unless a test has
// installed another one.
RegistryApi& Registry();

class ScopedRegistry {
public:
    explicit ScopedRegistry(RegistryApi& registry);
    ~ScopedRegistry();
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    RegistryApi* previous_;
};

} // namespace platform
