#pragma once
// A registry that forwards to another one (the Wine prefix's by default) and
// records every call, for tests of what was asked and in which order.

#include "Registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class CountingRegistry final : public platform::RegistryApi {
public:
    struct Call {
        std::string function;  // "RegOpenKeyA", "RegQueryValueExA" or "RegCloseKey"
        std::string argument;  // the key path or value name ("" for a close)
        std::int32_t result;
        bool operator==(const Call&) const = default;
    };

    CountingRegistry();  // forwards to platform::MakeWineRegistry()
    explicit CountingRegistry(platform::RegistryApi& forwardTo);

    std::int32_t RegOpenKeyA(platform::HKEY root, const char* subKey, platform::HKEY* result) override;
    std::int32_t RegQueryValueExA(platform::HKEY key, const char* valueName, std::uint32_t* reserved,
                                  std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) override;
    std::int32_t RegCloseKey(platform::HKEY key) override;

    // The function names alone, in call order.
    std::vector<std::string> Functions() const;

    std::vector<Call> calls;

private:
    std::unique_ptr<platform::RegistryApi> owned_;
    platform::RegistryApi& forwardTo_;
};

} // namespace testsupport
