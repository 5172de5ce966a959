#include "ChromiumResponseInfo.h"

#include "ChromiumTime.h"
#include "PickleReader.h"
#include "ResponseHead.h"

namespace {

constexpr std::uint32_t kVersionMask = 0xFF;
constexpr std::uint32_t kOldestVersion = 1;
constexpr std::uint32_t kNewestVersion = 3;
constexpr std::uint32_t kTruncated = 1u << 12;
constexpr std::uint32_t kHasExtraFlags = 1u << 31;
// In the extra flags: the original response time follows the response time.
constexpr std::uint32_t kHasOriginalResponseTime = 1u << 2;

} // namespace

std::optional<ChromiumResponseInfo> ParseChromiumResponseInfo(std::span<const unsigned char> pickle)
{
    const auto payload = PicklePayload(pickle, 4);
    if (!payload)
        return std::nullopt;
    PickleReader reader(*payload);
    const auto flags = reader.U32();
    if (!flags)
        return std::nullopt;
    std::uint32_t extraFlags = 0;
    if (*flags & kHasExtraFlags) {
        const auto extra = reader.U32();
        if (!extra)
            return std::nullopt;
        extraFlags = *extra;
    }
    const std::uint32_t version = *flags & kVersionMask;
    if (version < kOldestVersion || version > kNewestVersion)
        return std::nullopt;

    const auto requestTime = reader.I64();
    const auto responseTime = reader.I64();
    if (!requestTime || !responseTime)
        return std::nullopt;
    if ((extraFlags & kHasOriginalResponseTime) && !reader.I64())
        return std::nullopt;
    const auto text = reader.String();
    if (!text)
        return std::nullopt;

    ResponseHead head = ParseResponseHead(*text);
    if (head.status == 0)
        return std::nullopt;
    ChromiumResponseInfo info;
    info.status = head.status;
    info.contentType = std::move(head.contentType);
    info.contentEncoding = std::move(head.contentEncoding);
    info.responseTimeMicros = ChromiumTimeToUnixMicros(*responseTime);
    info.truncated = (*flags & kTruncated) != 0;
    return info;
}
