#include "ChromiumCacheKey.h"

namespace {

constexpr std::string_view kSplitKeyPrefix = "_dk_";

// The length of a leading run of decimal digits followed by '/'; 0 when there is none.
std::size_t NumberAndSlash(std::string_view text)
{
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    return digits > 0 && digits < text.size() && text[digits] == '/' ? digits + 1 : 0;
}

} // namespace

std::string_view AddressOfChromiumCacheKey(std::string_view key)
{
    // An address always starts with its scheme, never with "<digits>/", so
    // the two numbers cannot be mistaken for part of it.
    if (const std::size_t credentials = NumberAndSlash(key); credentials != 0) {
        if (const std::size_t upload = NumberAndSlash(key.substr(credentials)); upload != 0)
            key.remove_prefix(credentials + upload);
    }
    if (!key.starts_with(kSplitKeyPrefix))
        return key;
    // The sites never hold a space and neither does an address (it is sent
    // escaped), so the address is what follows the last one.
    const std::size_t space = key.rfind(' ');
    if (space == std::string_view::npos)
        return {};
    return key.substr(space + 1);
}
