/*
 * Wraps a registry and, for each of the three calls, forwards to it first and then appends the
 * call's name, string argument and returned status to calls, so a test sees every request in order
 * with its real result.
 */
#include "CountingRegistry.h"

namespace testsupport {

// owned_ is set before forwardTo_ binds to it only because owned_ is declared first in the class.
CountingRegistry::CountingRegistry() : owned_(platform::MakeWineRegistry()), forwardTo_(*owned_) {}

// owned_ stays null here, so the caller's registry must outlive this object.
CountingRegistry::CountingRegistry(platform::RegistryApi& forwardTo) : forwardTo_(forwardTo) {}

std::int32_t CountingRegistry::RegOpenKeyA(platform::HKEY root, const char* subKey, platform::HKEY* result)
{
    const std::int32_t status = forwardTo_.RegOpenKeyA(root, subKey, result);
    // The entry is made after forwarding so it holds the real status; a null subKey is recorded as
    // "".
    calls.push_back({"RegOpenKeyA", subKey ? subKey : "", status});
    return status;
}

std::int32_t CountingRegistry::RegQueryValueExA(platform::HKEY key, const char* valueName, std::uint32_t* reserved,
                                                std::uint32_t* type, std::uint8_t* data, std::uint32_t* size)
{
    const std::int32_t status = forwardTo_.RegQueryValueExA(key, valueName, reserved, type, data, size);
    calls.push_back({"RegQueryValueExA", valueName ? valueName : "", status});
    return status;
}

std::int32_t CountingRegistry::RegCloseKey(platform::HKEY key)
{
    const std::int32_t status = forwardTo_.RegCloseKey(key);
    calls.push_back({"RegCloseKey", "", status});
    return status;
}

std::vector<std::string> CountingRegistry::Functions() const
{
    std::vector<std::string> names;
    for (const Call& call : calls)
        names.push_back(call.function);
    return names;
}

} // namespace testsupport
