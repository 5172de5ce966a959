#pragma once
// The status line and the headers of a cached HTTP response, as the browsers
// keep them: Firefox as text lines (CR LF or LF), Chromium with each line
// ended by a NUL.

#include "WebCacheEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ResponseHead {
    int status = 0;               // 0 when the first line is not an HTTP status line
    std::string contentType;      // trimmed; empty when absent
    std::string contentEncoding;  // trimmed and lower-case; empty when absent
    // No value when absent or not well-formed: Content-Length only in
    // decimal digits, Content-Range as "bytes <first>-<last>/<length or *>"
    // with first <= last, every number within 64 bits.
    std::optional<std::uint64_t> contentLength;
    std::optional<ContentRange> contentRange;
};

// Lines end at CR LF, LF or NUL. The first line is the status line
// ("HTTP/1.1 200 OK"); header names are matched without regard to case and
// the first of each is kept. Never reads outside text.
ResponseHead ParseResponseHead(std::string_view text);

// Moves what the head says of the response into entry: its status, types,
// Content-Length and Content-Range.
void TakeResponseHead(ResponseHead&& head, WebCacheEntry& entry);
