/*
 * Decodes a Chromium response record and copies its result into a cache entry.
 * ParseChromiumResponseInfo takes the pickle payload and reads, in order, the flags, the optional
 * extra flags, the version check, the two times, an optional third time and the header text. Every
 * failure goes through fail, which records a fault. TakeChromiumResponseRecord calls the parser
 * and hands the head, the truncation flag and the response time to the entry.
 */
#include "ChromiumResponseInfo.h"

#include "ChromiumTime.h"
#include "PickleReader.h"
#include "ResponseHead.h"

#include <utility>

namespace {

constexpr std::uint32_t kVersionMask = 0xFF;
constexpr std::uint32_t kOldestVersion = 1;
constexpr std::uint32_t kNewestVersion = 3;
constexpr std::uint32_t kTruncated = 1u << 12;
constexpr std::uint32_t kHasExtraFlags = 1u << 31;
// In the extra flags: the original response time follows the response time.
constexpr std::uint32_t kHasOriginalResponseTime = 1u << 2;

} // namespace

std::optional<ChromiumResponseInfo> ParseChromiumResponseInfo(std::span<const unsigned char> pickle,
                                                              ResponseRecordFault* fault)
{
    // Stores why in *fault when one is given and yields no value, so each failure path is a single
    // return.
    const auto fail = [fault](ResponseRecordFault why) {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    const auto damaged = [&fail] { return fail(ResponseRecordFault::Damaged); };
    // The header is only the 4-byte payload size, with no CRC after it.
    const auto payload = PicklePayload(pickle, 4);
    if (!payload)
        return damaged();
    PickleReader reader(*payload);
    const auto flags = reader.U32();
    if (!flags)
        return damaged();
    std::uint32_t extraFlags = 0;
    // The extra flags word follows the flags only when bit 31 is set, so it must be read before
    // any later field.
    if (*flags & kHasExtraFlags) {
        const auto extra = reader.U32();
        if (!extra)
            return damaged();
        extraFlags = *extra;
    }
    // The version is checked only after the extra flags have been consumed, because both share the
    // first word.
    const std::uint32_t version = *flags & kVersionMask;
    if (version < kOldestVersion || version > kNewestVersion)
        return fail(ResponseRecordFault::UnknownVersion);

    const auto requestTime = reader.I64();
    const auto responseTime = reader.I64();
    if (!requestTime || !responseTime)
        return damaged();
    // The original response time is read only to step past it; its value is not used.
    if ((extraFlags & kHasOriginalResponseTime) && !reader.I64())
        return damaged();
    const auto text = reader.String();
    if (!text)
        return damaged();

    ChromiumResponseInfo info;
    info.head = ParseResponseHead(*text);
    // ParseResponseHead leaves status 0 when the text does not begin with a status line.
    if (info.head.status == 0)
        return damaged();
    info.responseTimeMicros = ChromiumTimeToUnixMicros(*responseTime);
    info.truncated = (*flags & kTruncated) != 0;
    if (fault)
        *fault = ResponseRecordFault::None;
    return info;
}

ResponseRecordFault TakeChromiumResponseRecord(std::span<const unsigned char> record, WebCacheEntry& entry)
{
    // An empty record leaves the entry and its recordFault untouched.
    if (record.empty())
        return ResponseRecordFault::None;
    ResponseRecordFault fault = ResponseRecordFault::None;
    auto info = ParseChromiumResponseInfo(record, &fault);
    entry.recordFault = fault;
    if (!info)
        return fault;
    TakeResponseHead(std::move(info->head), entry);
    entry.truncated = info->truncated;
    // A last use the format already supplied wins over the response time.
    if (entry.lastUsedMicros == 0)
        entry.lastUsedMicros = info->responseTimeMicros;
    return ResponseRecordFault::None;
}
