/*
 * Tests the parsing of Chromium's stored response records, the conversion of Chromium times to
 * Unix microseconds, and finding the address in cache keys. Records come from fx::ResponseRecord.
 * A case may first alter the Response they are built from, or damage the bytes afterwards at
 * offsets the fixture reports in a RecordLayout. A parse must either succeed with every field or
 * fail with a fault that tells an unknown version apart from damage.
 */
#include "ChromiumCacheKey.h"
#include "ChromiumResponseInfo.h"
#include "ChromiumTime.h"

#include "SimpleCacheFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {
namespace fx = simplecachefixture;

// A 200 PNG response; each case starts from it and changes only what it tests.
fx::Response Png()
{
    fx::Response response;
    response.headers = {{"Content-Type", "image/png"}, {"Content-Length", "216"}};
    return response;
}

// Header names match in any case, values are trimmed and the encoding is lowercased, so " GZip "
// gives gzip. The first of repeated headers wins, a line without a colon is skipped, and missing
// headers give empty strings, not a failure.
TEST(ChromiumResponseInfo, ReadsStatusTypesTimeAndTruncationInEveryRecordLayout)
{
    struct Case {
        const char* name;
        std::function<void(fx::Response&)> change;
        int status;
        const char* type;
        const char* encoding;
        bool truncated;
    };
    // The extraFlags and version cases cover layouts with and without the extra flags word; each
    // must parse to the same status, types and time.
    const Case cases[] = {
        {"newer record: extra flags and original response time", [](fx::Response&) {}, 200, "image/png", "", false},
        {"older record: no extra flags", [](fx::Response& r) { r.extraFlags = 0; }, 200, "image/png", "", false},
        {"extra flags without original response time", [](fx::Response& r) { r.extraFlags = 1; }, 200, "image/png", "", false},
        {"extra flags as Chromium 156 writes them", [](fx::Response& r) { r.extraFlags = 6; }, 200, "image/png", "", false},
        {"version 1", [](fx::Response& r) { r.version = 1; r.extraFlags = 0; }, 200, "image/png", "", false},
        {"truncated body", [](fx::Response& r) { r.truncated = true; }, 200, "image/png", "", true},
        {"404 page",
         [](fx::Response& r) {
             r.statusLine = "HTTP/1.0 404 Not Found";
             r.headers = {{"Content-Type", "text/html;charset=utf-8"}};
         },
         404, "text/html;charset=utf-8", "", false},
        {"encoded, names in other cases, values padded",
         [](fx::Response& r) {
             r.headers = {{"server", "x"}, {"CONTENT-ENCODING", " GZip "}, {"content-type", "\timage/png "}};
         },
         200, "image/png", "gzip", false},
        {"first of repeated headers",
         [](fx::Response& r) { r.headers = {{"Content-Type", "image/gif"}, {"Content-Type", "image/png"}}; }, 200,
         "image/gif", "", false},
        {"no headers at all", [](fx::Response& r) { r.headers.clear(); }, 200, "", "", false},
        {"a header line without a colon", [](fx::Response& r) { r.headers = {{"Content-Type", "image/png"}, {"junk", ""}}; },
         200, "image/png", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx::Response response = Png();
        c.change(response);
        const auto info = ParseChromiumResponseInfo(fx::ResponseRecord(response));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->head.status, c.status);
        EXPECT_EQ(info->head.contentType, c.type);
        EXPECT_EQ(info->head.contentEncoding, c.encoding);
        EXPECT_EQ(info->truncated, c.truncated);
        // The response time, never the request time or the original response time.
        EXPECT_EQ(info->responseTimeMicros, 1'797'129'509'000'000);
    }
}

// Each case corrupts one field of a valid record and expects the parse to fail, with
// UnknownVersion only for the version cases and Damaged for every other one.
TEST(ChromiumResponseInfo, RefusesRecordsWhoseLengthsOrVersionLie)
{
    using Bytes = std::vector<unsigned char>;
    struct Case {
        const char* name;
        std::function<void(Bytes&, const fx::RecordLayout&)> damage;
    };
    // Offset 0 holds the payload size, which leaves itself out: a record of n bytes has a payload
    // of n - 4, so writing n - 3 claims one byte past the end. l.headersLength is where the header
    // text's length sits, with the text right after it. Byte l.flags holds the version, and the
    // 0x80 bit of byte l.flags + 3 announces the extra flags.
    const Case cases[] = {
        {"payload size one past the bytes", [](Bytes& b, const fx::RecordLayout&) { fx::PutU32(b, 0, static_cast<std::uint32_t>(b.size() - 3)); }},
        {"payload size near 4 GiB", [](Bytes& b, const fx::RecordLayout&) { fx::PutU32(b, 0, 0xFFFFFFFCu); }},
        {"payload too short for the times", [](Bytes& b, const fx::RecordLayout&) { fx::PutU32(b, 0, 12); }},
        {"payload ending inside the header text",
         [](Bytes& b, const fx::RecordLayout& l) { fx::PutU32(b, 0, static_cast<std::uint32_t>(l.headersLength + 8 - 4)); }},
        {"text length one past the payload",
         [](Bytes& b, const fx::RecordLayout& l) { fx::PutU32(b, l.headersLength, static_cast<std::uint32_t>(b.size() - l.headersLength - 4 + 1)); }},
        {"text length near 4 GiB", [](Bytes& b, const fx::RecordLayout& l) { fx::PutU32(b, l.headersLength, 0xFFFFFFFFu); }},
        {"text length 0: no status line", [](Bytes& b, const fx::RecordLayout& l) { fx::PutU32(b, l.headersLength, 0); }},
        {"version 0", [](Bytes& b, const fx::RecordLayout& l) { b[l.flags] = 0; }},
        {"version 4", [](Bytes& b, const fx::RecordLayout& l) { b[l.flags] = 4; }},
        {"extra flags claimed but cut off",
         [](Bytes& b, const fx::RecordLayout& l) { fx::PutU32(b, 0, static_cast<std::uint32_t>(l.flags + 4 - 4)); }},
        {"text that is not a status line", [](Bytes& b, const fx::RecordLayout& l) { b[l.headersLength + 4] = 'X'; }},
        // Without the extra flags the third time is read as the text's length.
        {"extra flags bit cleared", [](Bytes& b, const fx::RecordLayout& l) { b[l.flags + 3] &= 0x7F; }},
    };
    // In the cut-off case, for example, the payload size becomes l.flags, so the payload ends at
    // l.flags + 4, just after the flags word, and the extra flags it announces lie outside.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx::RecordLayout layout;
        Bytes bytes = fx::ResponseRecord(Png(), &layout);
        c.damage(bytes, layout);
        ResponseRecordFault fault = ResponseRecordFault::None;
        EXPECT_FALSE(ParseChromiumResponseInfo(bytes, &fault).has_value());
        // A version not known is told apart from damage.
        EXPECT_EQ(fault, std::string(c.name).starts_with("version ") ? ResponseRecordFault::UnknownVersion
                                                                    : ResponseRecordFault::Damaged);
    }
}

// Every prefix shorter than the whole record must be refused, with extraFlags both 0 and 4. Bytes
// appended after the payload are ignored because the size at offset 0 bounds it.
TEST(ChromiumResponseInfo, RefusesEveryCutOfARecord)
{
    for (std::uint32_t extraFlags : {0u, 4u}) {
        fx::Response response = Png();
        response.extraFlags = extraFlags;
        const std::vector<unsigned char> whole = fx::ResponseRecord(response);
        ASSERT_TRUE(ParseChromiumResponseInfo(whole).has_value());
        for (std::size_t size = 0; size < whole.size(); ++size) {
            SCOPED_TRACE(size);
            // first(size) views the leading size bytes without copying, from an empty span up to
            // one byte short of the record.
            EXPECT_FALSE(ParseChromiumResponseInfo(std::span(whole).first(size)).has_value());
        }
        // Bytes after the payload are not part of it.
        std::vector<unsigned char> longer = whole;
        // Seven 0xEE bytes past the payload's end.
        longer.resize(whole.size() + 7, 0xEE);
        EXPECT_TRUE(ParseChromiumResponseInfo(longer).has_value());
    }
}

// 0 stays 0, Chromium's unknown time, and any other value has kChromiumEpochToUnixMicros
// subtracted. So kChromiumEpochToUnixMicros + 1 gives 1, and small positive values give times
// before the Unix epoch. Where the subtraction would fall below the int64 minimum the result is 0,
// not a wrapped value: min + kChromiumEpochToUnixMicros gives exactly min, and one less gives 0.
TEST(ChromiumTime, ConvertsToUnixMicrosecondsAndKeepsUnknownUnknown)
{
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},  // Chromium's null time
        {kChromiumEpochToUnixMicros + 1, 1},
        {fx::ChromiumTime(1'797'129'509), 1'797'129'509'000'000},
        {1, 1 - kChromiumEpochToUnixMicros},
        {max, max - kChromiumEpochToUnixMicros},
        {min + kChromiumEpochToUnixMicros, min},
        {min + kChromiumEpochToUnixMicros - 1, 0},
        {min, 0},
    };
    for (const auto& [chromium, unix] : cases) {
        SCOPED_TRACE(chromium);
        EXPECT_EQ(ChromiumTimeToUnixMicros(chromium), unix);
    }
}

// A leading pair such as 1/0/ or 1/12/ is dropped only when both parts are non-empty runs of
// digits. The _dk_ forms, with or without s_ or cn_, give the URL after the second space, and an
// empty string when nothing follows it.
TEST(ChromiumCacheKey, FindsTheAddressInEveryKeyForm)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1/0/_dk_http://127.0.0.1 http://127.0.0.1 http://127.0.0.1:8802/gallery/", "http://127.0.0.1:8802/gallery/"},
        {"0/0/_dk_https://a.test https://b.test https://c.test/x.png?q=1", "https://c.test/x.png?q=1"},
        {"1/12/_dk_s_https://a.test https://a.test https://a.test/p", "https://a.test/p"},
        {"1/0/_dk_cn_https://a.test https://a.test https://a.test/p", "https://a.test/p"},
        {"1/0/https://a.test/x.png", "https://a.test/x.png"},
        {"https://a.test/x.png", "https://a.test/x.png"},
        {"_dk_https://a.test https://a.test https://a.test/x", "https://a.test/x"},
        // Not the two numbers: left as they are.
        {"1/https://a.test/", "1/https://a.test/"},
        {"/0/https://a.test/", "/0/https://a.test/"},
        {"x/0/https://a.test/", "x/0/https://a.test/"},
        // Split keys without an address.
        {"1/0/_dk_https://a.test", ""},
        {"1/0/_dk_https://a.test https://a.test ", ""},
        {"", ""},
    };
    for (const auto& [key, address] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(AddressOfChromiumCacheKey(key), address);
    }
}

} // namespace
